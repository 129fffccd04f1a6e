// New scripts, prefabs and interface documents.

#include <algorithm>

#include "zub/diagram/graph.hpp"
#include "zub/editor/name_rules.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/templates.hpp"
#include "zub/scene/components.hpp"
#include "zub/script/editor.hpp"
#include "zub/x/error.hpp"

namespace zub::editor {
namespace {

// Returns a view into the caller's characters, which must outlive it.
std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Removes the suffix as often as it occurs: "Door.x.x" becomes "Door". The suffix must not be
// empty, since every string ends with an empty one and the loop would not stop.
std::string_view strip_suffixes(std::string_view s, std::string_view suffix) {
  while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

constexpr std::string_view interface_template =
    "<interface width=\"1280\" height=\"720\">\n"
    "  <panel id=\"menu\" anchor=\"center\" width=\"420\" padding=\"32\" gap=\"16\" align=\"center\" "
    "background=\"#17152bee\" border-radius=\"16\">\n"
    "    <label id=\"title\" text=\"Paused\" font-size=\"2em\" color=\"#f4efff\" />\n"
    "    <button id=\"resume\" text=\"Resume\" script=\"Resume.x\" width=\"fill\" height=\"56\" "
    "background=\"#7c5cff\" hover-background=\"#9478ff\" />\n"
    "  </panel>\n"
    "</interface>\n";

// The script the template's button names, written beside it when the project has none,
// so the new menu's button runs something rather than a missing file.
constexpr std::string_view interface_button_script_path = "scripts/Resume.x";
constexpr std::string_view interface_button_script =
    "# Resume: the pause menu's Resume button runs OnPress when it is pressed.\n"
    "CREATE Resume[\n"
    "    VOID CREATE OnPress()[\n"
    "        DISPLAY[\"Resume pressed\"]\n"
    "    ]\n"
    "]\n";

// Nothing means that the source passed the check.
std::optional<std::string> script_error(std::string_view path, std::string_view text) {
  if (auto error = script::check_script_source(path, text)) return x::fmt_x_error(*error);
  return std::nullopt;
}

}  // namespace

// Cleans the name into a path under scripts/, writes the template there and opens the result in a
// tab. A script already at that path keeps its text and is only opened.
std::optional<std::string> EditorState::create_script(std::string_view name) {
  if (!project) {
    set_status("Open or create a project first (Project menu)");
    return std::nullopt;
  }
  std::string stem = script_stem_from_name(strip_suffixes(trim(name), ".x"));
  auto edge = [](char c) { return c == '_' || c == '/'; };
  // A view into stem, trimmed of underscores and slashes at both ends only: "_doors/Front_"
  // becomes "doors/Front", and a name made of nothing else ends up empty.
  std::string_view core = stem;
  while (!core.empty() && edge(core.front())) core.remove_prefix(1);
  while (!core.empty() && edge(core.back())) core.remove_suffix(1);
  if (core.empty()) {
    set_status("Type a script name first");
    return std::nullopt;
  }
  std::string path = fmt::format("scripts/{}.x", core);
  if (auto savable = check_savable_name(path); !savable) {
    report_error(savable);
    return std::nullopt;
  }
  if (!resource::resource_exists(project->resources, path)) {
    auto slash = core.rfind('/');
    // The class is named after the last segment alone: "doors/Front" passes "Front" on.
    std::string cls = script_class_name(slash == std::string_view::npos ? core : core.substr(slash + 1));
    if (auto written = resource::write_resource(project->resources, path, script_template(cls)); !written) {
      report_error(written);
      return std::nullopt;
    }
  }
  refresh_project_files(true);
  open_script(path);
  set_status(fmt::format("Created {}", path));
  return path;
}

// Captures the entity into a scene document and writes it under fabs/. The path is written whether
// or not a file is there, so saving again under the same name replaces the prefab.
Result<std::string> EditorState::create_prefab(Entity entity) {
  if (!project) return fail("Open a project first");
  // The copy is needed: trim returns a view into a temporary that is gone after this statement.
  std::string name(trim(prefab_stem_from_name(entity_display_name(world(), entity))));
  if (name.empty()) return fail("Give the object a name first");
  SceneFile document;
  document.version = 1;
  Entity one[] = {entity};
  document.entities = gamesys::capture_scene(world(), one);
  // The first record drops its parent link, so that the prefab does not point at an object of the
  // scene it was saved from.
  if (!document.entities.empty()) document.entities.front().parent.reset();
  auto text = gamesys::write_scene_file(document);
  if (!text) return std::unexpected(text.error());
  std::string path = fmt::format("fabs/{}.zfab", name);
  // Through the resource writer: a temporary sibling and a rename, never a half-written prefab.
  if (auto written = resource::write_resource(project->resources, path, *text); !written)
    return std::unexpected(written.error());
  refresh_project_files(true);
  set_status(fmt::format("Saved {}: place it from Assets → Fabs, or spawn it with INVOKE(\"{}\")", path, name));
  return path;
}

// Gives the entity a new starter diagram in a file of its own. A missing project or dead entity
// returns quietly; later failures are reported.
std::optional<std::string> EditorState::create_diagram_asset(Entity entity) {
  if (!project || !world().is_alive(entity)) return std::nullopt;
  std::string base = diagram_stem_from_name(entity_display_name(world(), entity));
  std::string path = fmt::format("diagrams/{}.zdiagram", base);
  // Takes the first free name: Door.zdiagram, then Door_2.zdiagram, then Door_3.zdiagram.
  for (int n = 2; resource::resource_exists(project->resources, path); ++n)
    path = fmt::format("diagrams/{}_{}.zdiagram", base, n);
  if (auto savable = check_savable_name(path); !savable) {
    report_error(savable);
    return std::nullopt;
  }
  auto text = diagram::graph_to_json(diagram::starter_graph());
  if (!text) {
    report_error(std::optional<Error>(text.error().context("writing a new diagram")));
    return std::nullopt;
  }
  if (auto written = resource::write_resource(project->resources, path, *text); !written) {
    report_error(std::optional<Error>(written.error().context("writing a new diagram")));
    return std::nullopt;
  }
  // Attached only after the write succeeded, so a failure leaves the entity as it was.
  world().insert(entity, gamesys::bridge::Diagram{path});
  refresh_project_files(true);
  return path;
}

// Failures of the interface itself go back to the caller instead of the status line. Unlike
// create_script, a name already in use is an error.
Result<std::string> EditorState::create_interface(std::string_view name) {
  if (!project) return fail("open or create a project first");
  std::string stem = file_stem_from_name(strip_suffixes(name, ".xui"));
  if (stem.empty()) return fail("Give the interface a name");
  std::string path = fmt::format("interfaces/{}.xui", stem);
  if (auto savable = check_savable_name(path); !savable) return std::unexpected(savable.error());
  if (auto existing = existing_project_file(project->resources, path)) return fail("{} already exists", *existing);
  if (auto written = resource::write_resource(project->resources, path, interface_template); !written)
    return std::unexpected(written.error());
  // A script of that name the project has already (in any case) is the user's: kept.
  if (!existing_project_file(project->resources, interface_button_script_path))
    if (auto written = resource::write_resource(project->resources, interface_button_script_path, interface_button_script);
        !written)
      report_error(std::optional<Error>(written.error().context("writing the new interface's button script")));
  refresh_project_files(true);
  return path;
}

// Paths are compared exactly. The index holds only until a tab is closed, since later tabs then
// move down by one.
std::optional<std::size_t> EditorState::script_tab_of(std::string_view path) const {
  for (std::size_t i = 0; i < script_tabs.size(); ++i)
    if (script_tabs[i].path == path) return i;
  return std::nullopt;
}

// Keeps one tab per path: an open script is brought forward, another is read from the project into
// a new tab. A failed read adds no tab.
bool EditorState::open_script(std::string_view path) {
  if (auto open = script_tab_of(path)) {
    // Catches up with the disk before showing the tab: a changed file is reloaded into a clean
    // tab, or flagged when there are unsaved edits.
    follow_script_file(*open);
    active_script_tab = *open;
    show_script = std::string(path);
    return true;
  }
  if (!project) return false;
  // The whole file, within the project's read limit: a save writes back all of it.
  auto seen = file_seen_now(project->resources, path);
  // An error from looking at the file is passed on as the read's error, so the one check below
  // reports both.
  auto text = seen ? resource::read_resource_text(project->resources, path) : Result<std::string>(std::unexpected(seen.error()));
  if (!text) {
    report_error(text);
    return false;
  }
  ScriptTab tab;
  tab.path = std::string(path);
  tab.saved_text = *text;
  tab.error = script_error(path, *text);
  // Made from the text just read, not from the earlier look, so it matches what the tab holds if
  // the file changed in between. It must come before the text is moved out below.
  tab.seen = file_seen_of(project->resources, path, *text);
  tab.text = std::move(*text);
  script_tabs.push_back(std::move(tab));
  active_script_tab = script_tabs.size() - 1;
  show_script = std::string(path);
  return true;
}

// The writer gets the tab's last seen state of the file along with the text. On failure the tab
// keeps its edits, and a file changed on disk is also noted in script_changed_on_disk.
bool EditorState::save_script_tab(std::size_t index, DocumentOverwrite overwrite) {
  if (!project || index >= script_tabs.size()) return false;
  ScriptTab& tab = script_tabs[index];
  if (auto written = write_document_text(project->resources, tab.path, tab.text, tab.seen, overwrite); !written) {
    Error why = written.error().context(fmt::format("saving {}", tab.path));
    // The chain and the changed-on-disk test both need the error before report_error takes it
    // over.
    tab.save_error = why.chain();
    if (is_changed_on_disk(why)) script_changed_on_disk = tab.path;
    report_error(std::optional<Error>(std::move(why)));
    return false;
  }
  tab.saved_text = tab.text;
  tab.save_error.reset();
  if (script_changed_on_disk == tab.path) script_changed_on_disk.reset();
  // Checked after the write: script errors do not stop a save, they only change the status
  // message.
  tab.error = script_error(tab.path, tab.text);
  set_status(tab.error ? fmt::format("Saved with errors: {}", *tab.error) : fmt::format("Saved {}", tab.path));
  refresh_project_files(true);
  return true;
}

// Replaces the tab's text with the file's, dropping unsaved edits without asking;
// follow_script_file calls it only for clean tabs. A failed read leaves the tab untouched.
bool EditorState::reload_script_tab(std::size_t index) {
  if (!project || index >= script_tabs.size()) return false;
  ScriptTab& tab = script_tabs[index];
  auto text = resource::read_resource_text(project->resources, tab.path);
  if (!text) {
    report_error(text);
    return false;
  }
  tab.text = tab.saved_text = std::move(*text);
  // Uses the tab's copy, because the text read above has been moved from.
  tab.seen = file_seen_of(project->resources, tab.path, tab.text);
  tab.save_error.reset();
  tab.error = script_error(tab.path, tab.text);
  if (script_changed_on_disk == tab.path) script_changed_on_disk.reset();
  return true;
}

// Compares the file with what the tab last saw. After a change, a tab with edits is flagged, a
// clean one is reloaded, and a clean one whose file is gone keeps its text.
void EditorState::follow_script_file(std::size_t index) {
  if (!project || index >= script_tabs.size()) return;
  ScriptTab& tab = script_tabs[index];
  auto now = file_seen_now(project->resources, tab.path);
  // A file that cannot be looked at now is the next save's to report.
  if (!now || !tab.seen || same_file_contents(*tab.seen, *now)) return;
  if (tab.dirty()) script_changed_on_disk = tab.path;
  else if (now->exists) reload_script_tab(index);
}

// Drops the tab with any unsaved text; an index out of range does nothing.
void EditorState::close_script_tab(std::size_t index) {
  if (index >= script_tabs.size()) return;
  // Must come before the erase, while the index still names this tab.
  if (script_changed_on_disk == script_tabs[index].path) script_changed_on_disk.reset();
  script_tabs.erase(script_tabs.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps the same tab active after the shift: with tab 3 active, closing 1 makes it 2. Closing
  // the active tab leaves none active, and closing a later one changes nothing.
  if (active_script_tab && *active_script_tab >= index)
    active_script_tab = *active_script_tab == index || *active_script_tab == 0
                            ? std::nullopt
                            : std::optional<std::size_t>(*active_script_tab - 1);
}

}  // namespace zub::editor
