/*
 * Decides what the asset list shows and carries out renames and deletions. The small functions
 * turn a label or a path into a value or a text and keep nothing between calls. Renaming and
 * deleting run on a request stored in EditorUi: a request function fills it, a confirm function
 * acts on it, and a cancel function drops it. A refusal leaves the request standing with its
 * reason in the matching error field, so the window can stay open. Once the file operation has
 * succeeded, the confirm function brings the previews, open documents and scene components that
 * name the path into line, then sets the status text.
 */
#include "zub/editor/assets/rules.hpp"

#include <fmt/format.h>

#include <span>

#include "zub/core/text.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/script.hpp"

namespace zub::editor::assets {

// The label has to match exactly, case included. An empty result means that nothing new can be
// created from that category.
std::optional<NewAssetKind> category_create_kind(std::string_view label) {
  if (label == "Scripts") return NewAssetKind::script;
  if (label == "Scenes") return NewAssetKind::scene;
  if (label == "Interface") return NewAssetKind::interface;
  return std::nullopt;
}

std::string_view new_asset_word(NewAssetKind kind) {
  switch (kind) {
    case NewAssetKind::script: return "script";
    case NewAssetKind::scene: return "scene";
    case NewAssetKind::interface: return "Interface";
  }
  // Reached when the value is none of the three enumerators, which an enum can still hold through
  // a cast.
  return "script";
}

// The tests find the button by these names, so a change here has to be made there too.
std::string_view new_asset_mark(NewAssetKind kind) {
  switch (kind) {
    case NewAssetKind::script: return "group_new_script";
    case NewAssetKind::scene: return "group_new_scene";
    case NewAssetKind::interface: return "group_new_interface";
  }
  return "group_new_script";
}

std::vector<CategoryFiles> shown_categories(const std::vector<std::string>& project_files, bool searching,
                                            std::string_view query) {
  // One pass over the files: each is looked up and matched once, not once per category.
  const std::span<const AssetKind> kinds = asset_kinds();
  // The buckets hold views into the strings of project_files and are moved into the result, so
  // those strings must stay alive and unchanged while the result is used.
  std::vector<std::vector<std::string_view>> buckets(kinds.size());
  SearchTerms terms(query);
  for (const std::string& path : project_files) {
    const AssetKind* kind = asset_kind_of_path(path);
    if (!kind) continue;
    if (searching && !terms.matches(path, kind->label)) continue;
    // The pointer difference is the bucket's index. This holds as long as asset_kind_of_path
    // returns a pointer into the same array that asset_kinds() spans.
    buckets[static_cast<std::size_t>(kind - kinds.data())].push_back(path);
  }
  std::vector<CategoryFiles> out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const AssetKind& kind = kinds[i];
    // These four keep their heading in a project that has none of their files. During a search an
    // empty category is dropped, whichever it is.
    const bool always = kind.label == "Scenes" || kind.label == "Scripts" || kind.label == "Interface" ||
                        kind.label == "Models";
    if (buckets[i].empty() && (searching || !always)) continue;
    out.push_back({&kind, std::move(buckets[i])});
  }
  return out;
}

// The two modes get separate keys, such as asset_category_Sprites_search and
// asset_category_Sprites_all, so closing a category during a search leaves it open outside of one.
std::string category_state_key(std::string_view label, bool searching) {
  return fmt::format("asset_category_{}_{}", label, searching ? "search" : "all");
}

// The result is a view into the argument and lives no longer than it does. A path without a slash
// comes back whole.
std::string_view display_name(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool placeable_model(std::string_view path) {
  std::string ext = preview::path_extension(path);
  return ext == "obj" || ext == "zmodel";
}

// Reports the refusal itself, so a caller just returns on false. The message uses a lossy copy
// because the name cannot be shown as it is.
bool usable_in_scene(EditorState& state, std::string_view path) {
  if (is_valid_utf8(path)) return true;
  state.report_error(Error(
      fmt::format("Rename {} before using it in a scene: its name is not valid UTF-8", utf8_lossy(display_name(path)))));
  return false;
}

std::string tile_tooltip(std::string_view label, std::string_view path) {
  if (label == "Sounds" || label == "Sprites" || label == "Models")
    return fmt::format("{}\nClick to preview \xC2\xB7 Double-click to add to the scene", path);
  if (label == "Scenes") return fmt::format("{}\nOpen in Game View", path);
  if (label == "Diagrams") return fmt::format("{}\nOpen in Diagram View", path);
  if (label == "Scripts" || label == "Interface")
    return fmt::format("{}\nClick to preview \xC2\xB7 Double-click to open", path);
  return std::string(path);
}

bool texture_entry_shown(std::string_view label, std::string_view path) {
  return label == "Sprites" && preview::path_extension(path) != "svg";
}

void use_as_texture(EditorState& state, std::string_view path) {
  if (!usable_in_scene(state, path)) return;
  World& world = state.world();
  // The selection can outlive its entity, so it is checked for life before any component is looked
  // up.
  if (!state.selected || !world.is_alive(*state.selected)) {
    state.set_status("Select a sprite or model first.");
    return;
  }
  Entity e = *state.selected;
  // An object with both gets it on its Sprite only.
  if (world.has<gamesys::Sprite>(e)) {
    world.get_mut<gamesys::Sprite>(e)->texture = std::string(path);
  } else if (world.has<gamesys::Model>(e)) {
    world.get_mut<gamesys::Model>(e)->texture = std::string(path);
  } else {
    state.set_status("The selected object has no Sprite or Model to put a texture on");
    return;
  }
  state.set_status_owned(fmt::format("Texture set to {}", path));
}

void request_rename(EditorUi& ui, std::string_view path) {
  begin_asset_rename(ui, path);
  // Drops the reason left by an earlier refusal, which would otherwise show up in the new window.
  ui.rename_error.reset();
}

void request_delete(EditorUi& ui, std::string_view path) {
  ui.delete_confirm_path = std::string(path);
  ui.delete_error.reset();
}

// Splits off what the name field leaves out: "data/archive.tar.txt" gives the folder "data/" and
// the suffix ".txt", leaving "archive.tar" to edit. A name whose last dot is its first character
// has no suffix.
RenameParts rename_parts(std::string_view path) {
  RenameParts out;
  auto slash = path.rfind('/');
  if (slash != std::string_view::npos) out.folder_label = std::string(path.substr(0, slash + 1));
  std::string_view name = display_name(path);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) out.suffix = std::string(name.substr(dot));
  return out;
}

std::string location_line(std::string_view folder_label) {
  if (folder_label.empty()) return "In the project folder";
  return fmt::format("In {}", utf8_lossy(folder_label));
}

std::string references_note(std::uint64_t count) {
  if (count == 0) return {};
  if (count == 1) return " \xC2\xB7 1 reference updated";
  return fmt::format(" \xC2\xB7 {} references updated", count);
}

// With 1 reference and 2 documents left behind, both parts follow the new name; a count of zero
// adds nothing.
std::string rename_status(std::string_view new_path, std::uint64_t references, std::size_t not_updated) {
  std::string out = fmt::format("Renamed to {}{}", utf8_lossy(display_name(new_path)), references_note(references));
  // A document that could not be read back kept its old references: the Console names each.
  if (not_updated == 1) out += " \xC2\xB7 1 document not updated (see Console)";
  else if (not_updated > 1) out += fmt::format(" \xC2\xB7 {} documents not updated (see Console)", not_updated);
  return out;
}

void confirm_rename(EditorState& state, EditorUi& ui) {
  if (!ui.rename_request) return;
  const std::string path = ui.rename_request->path;
  if (ui.interface_document && ui.interface_document->path == path && ui.interface_document->dirty()) {
    ui.rename_error = "Save or revert the interface before renaming it.";
    // Asks the name field to select its whole text again, so that typing replaces the refused
    // name.
    ui.rename_request->select_all = true;
    return;
  }
  std::vector<std::string> not_updated;
  // Has to be taken before the rename, which rewrites diagram files itself; afterwards its own
  // writes could not be told from those of another program.
  const std::vector<bool> diagrams_in_sync = diagram_files_in_sync(ui.diagram_view, state);
  auto renamed = state.rename_file(path, std::string(ui.rename_request->name), &not_updated);
  if (!renamed) {
    ui.rename_error = utf8_lossy(renamed.error().chain());
    ui.rename_request->select_all = true;
    return;
  }
  const std::string& new_path = renamed->first;
  if (ui.interface_document && ui.interface_document->path == path) ui.interface_document->path = new_path;
  // The open diagram's next save writes its graph whole: it must name the new file too.
  rename_in_diagram_document(ui.diagram_view, path, new_path);
  // The rename rewrote their files as it rewrote their graphs: no change of another program.
  take_rewritten_diagram_files(ui.diagram_view, state, diagrams_in_sync);
  // In preview mode the new path is opened afresh in the main view; otherwise replacing the stored
  // path is enough.
  if (ui.preview_path && *ui.preview_path == path) {
    if (ui.preview_mode) open_in_main_view(ui, state, new_path);
    else ui.preview_path = new_path;
  }
  ui.rename_request.reset();
  ui.rename_error.reset();
  state.set_status_owned(rename_status(new_path, renamed->second, not_updated.size()));
}

namespace {

// Components whose whole job is to name one file go with it, so that the scene shows
// none rather than a file that is not there (and an edit does not make it again).
// The number of objects changed.
std::size_t drop_components_naming(World& world, std::string_view path) {
  std::size_t changed = 0;
  for (Entity e : world.entities_with<gamesys::InterfaceAttachment>())
    if (world.get<gamesys::InterfaceAttachment>(e)->asset == path) {
      world.remove<gamesys::InterfaceAttachment>(e);
      ++changed;
    }
  for (Entity e : world.entities_with<gamesys::bridge::Diagram>())
    if (world.get<gamesys::bridge::Diagram>(e)->graph == path) {
      world.remove<gamesys::bridge::Diagram>(e);
      ++changed;
    }
  return changed;
}

}  // namespace

void confirm_delete(EditorState& state, EditorUi& ui) {
  if (!ui.delete_confirm_path) return;
  // A copy is needed: the request is reset further down, before the status text is built from this
  // path.
  const std::string path = *ui.delete_confirm_path;
  if (ui.interface_document && ui.interface_document->path == path && ui.interface_document->dirty()) {
    ui.delete_error = "Save or revert the interface before deleting it.";
    return;
  }
  // The file goes first. If that fails, nothing below has run and the previews, documents and
  // scene are as they were.
  if (auto deleted = state.delete_file(path); !deleted) {
    ui.delete_error = utf8_lossy(deleted.error().chain());
    return;
  }
  if (ui.preview_path && *ui.preview_path == path) {
    if (ui.preview_mode) show_scene_in_main_view(ui, state);
    ui.preview_path.reset();
  }
  if (state.previewed_sound && *state.previewed_sound == path) state.stop_sound_preview();
  // No unsaved text is lost here, since a document with changes was refused above.
  if (ui.interface_document && ui.interface_document->path == path) ui.interface_document.reset();
  // The open diagram of the file closes, so that no edit writes the file again.
  const bool lost = forget_deleted_diagram(ui.diagram_view, path);
  const std::size_t users = drop_components_naming(state.world(), path);
  ui.delete_confirm_path.reset();
  ui.delete_error.reset();
  std::string text = fmt::format("Deleted {}", utf8_lossy(path));
  if (lost) text += " with its changes that could not be saved";
  if (users == 1) text += " \xC2\xB7 1 object no longer uses it";
  else if (users > 1) text += fmt::format(" \xC2\xB7 {} objects no longer use it", users);
  state.set_status_owned(std::move(text));
}

void cancel_rename(EditorUi& ui) {
  ui.rename_request.reset();
  ui.rename_error.reset();
}

void cancel_delete(EditorUi& ui) {
  ui.delete_confirm_path.reset();
  ui.delete_error.reset();
}

}  // namespace zub::editor::assets
