/*
 * Runs the dialog that creates a script, scene or interface, and gathers the options for a project
 * export. open_new_asset_modal stores a request in the UI state, new_asset_dialog draws it every
 * frame while it is there, and confirm_new_asset creates the asset from the typed name. The
 * request's presence is what keeps the dialog open, so closing means resetting it.
 */
#include "zub/editor/new_asset.hpp"

#include "zub/editor/documents.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "zub/editor/name_rules.hpp"
#include "zub/editor/state.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor {
namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

void created(EditorState& state, std::string_view path) {
  state.log_console().push(core::console_level::info, "editor", fmt::format("created {}", path));
}

void create_scene(EditorState& state, EditorUi& ui, std::string_view name) {
  // A suffix typed by the user is cut first: "Level 2.zscene" gives "scenes/level_2.zscene". Left
  // on, its dot would turn into an underscore and the suffix would appear twice.
  constexpr std::string_view suffix = ".zscene";
  while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  std::string path = fmt::format("scenes/{}.zscene", file_stem_from_name(name));
  // Checked before the world switches to the new scene, which could then never be saved.
  if (auto savable = check_savable_name(path); !savable) {
    state.report_error(savable);
    return;
  }
  // A new scene never replaces a file, whatever its letter case.
  if (state.project) {
    if (auto existing = existing_project_file(state.project->resources, path)) {
      state.report_error(Error(fmt::format("{} already exists", *existing)));
      return;
    }
  }
  auto made = change_open_scene(state, ui, path, SceneChange::make_new);
  if (made) created(state, path);
  // Reported on success as well as failure; only the "created" line depends on the outcome.
  state.report_error(made);
}

}  // namespace

NewAssetTexts new_asset_texts(NewAssetKind kind) {
  switch (kind) {
    case NewAssetKind::script: return {"New script", "e.g. enemy", "scripts/<name>.x"};
    case NewAssetKind::scene: return {"New scene", "e.g. level2", "scenes/<name>.zscene"};
    case NewAssetKind::interface: return {"New Interface", "e.g. pause-menu", "interfaces/<name>.xui"};
  }
  return {};
}

void open_new_asset_modal(EditorState& state, EditorUi& ui, NewAssetKind kind) {
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  // A script is let through because confirming one opens nothing in place of the interface draft.
  if (kind != NewAssetKind::script && ui.interface_document && ui.interface_document->dirty()) {
    state.set_status("Save or revert the current interface before creating another asset.");
    return;
  }
  // Starts a fresh request, so a name left from an earlier one is gone.
  ui.new_asset.emplace();
  ui.new_asset->kind = kind;
}

void confirm_new_asset(EditorState& state, EditorUi& ui, NewAssetRequest& request) {
  // The trimmed name is a copy of its own and goes on to the creation; request.name keeps what was
  // typed.
  std::string name(trim(request.name));
  if (name.empty()) {
    // The caller keeps the request in this case, and the focus flag sends the cursor back to the
    // field on the next frame.
    state.set_status("Type a name first");
    request.focus = true;
    return;
  }
  NewAssetKind kind = request.kind;
  switch (kind) {
    case NewAssetKind::script:
      if (auto path = state.create_script(name)) created(state, *path);
      break;
    case NewAssetKind::interface: {
      // Asked before the file is made: the new one would take the draft's place.
      if (!interface_document_replaceable(state, ui, {})) break;
      auto path = state.create_interface(name);
      if (!path) {
        state.report_error(path);
        break;
      }
      // Logged before the interface is opened, since the file exists by now even if the opening
      // fails.
      created(state, *path);
      open_interface_document(state, ui, *path);
      break;
    }
    case NewAssetKind::scene: create_scene(state, ui, name); break;
  }
}

void new_asset_dialog(EditorState& state, EditorUi& ui, const NewAssetFonts& fonts, bool dark_theme) {
  if (!ui.new_asset) return;
  NewAssetRequest& request = *ui.new_asset;
  NewAssetTexts texts = new_asset_texts(request.kind);
  bool open = true;
  bool confirm = false;
  // A font that is not set falls back to the current one, so each push still has its matching pop.
  ImGui::PushFont(fonts.title ? fonts.title : ImGui::GetFont());
  ImGui::TextUnformatted(texts.title.data(), texts.title.data() + texts.title.size());
  ImGui::PopFont();
  ImGui::PushFont(fonts.note ? fonts.note : ImGui::GetFont());
  ImVec4 muted = dark_theme ? ImVec4(145 / 255.0f, 141 / 255.0f, 158 / 255.0f, 1)
                            : ImVec4(111 / 255.0f, 107 / 255.0f, 122 / 255.0f, 1);
  std::string note = fmt::format("Saved as {} in the project.", texts.saved_as);
  ImGui::PushStyleColor(ImGuiCol_Text, muted);
  ImGui::TextUnformatted(note.data(), note.data() + note.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  // Asked again until the field has it: a window's first frame may only measure it.
  if (request.focus) ImGui::SetKeyboardFocusHere();
  // Copied into a string because the field takes a C string and a string_view need not end in a
  // null.
  std::string hint(texts.hint);
  // Enter in the field confirms just as the button does. Without a name_field callback no field is
  // drawn and only the button is left.
  if (fonts.name_field) confirm = fonts.name_field("##name", hint.c_str(), request.name, ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemActive()) request.focus = false;
  // With |= the button is drawn even when Enter has already confirmed; a short-circuiting || would
  // make it vanish for that frame.
  confirm |= ImGui::Button("Create");
  ImGui::SameLine();
  if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) open = false;
  // Tested before confirm, so Cancel or Escape wins if both come in the same frame.
  if (!open) {
    ui.new_asset.reset();
    return;
  }
  if (!confirm) return;
  // A blank name, such as only spaces, gets its message from confirm_new_asset while the dialog
  // stays open.
  if (trim(request.name).empty()) {
    confirm_new_asset(state, ui, request);
    return;
  }
  // The request lives inside ui.new_asset, so it is moved out before the reset; the reference
  // dangles after that.
  NewAssetRequest taken = std::move(request);
  ui.new_asset.reset();  // the dialog closes whatever the creation does
  confirm_new_asset(state, ui, taken);
}

// Only fills in the options and writes nothing itself. Fails when no project is open or the
// editor's own folder can't be found.
Result<ExportOptions> export_project(const EditorState& state, const HookEntry& target, ProtectionLevel protection,
                                     const std::filesystem::path& output_folder, const FindPlayerFn& find_player) {
  if (!state.project) return fail("no project open");
  auto program = platform::executable_path();
  if (!program) return fail("the editor's program path can't be read");
  std::filesystem::path editor_folder = program->parent_path();
  if (editor_folder.empty()) return fail("editor has no folder");
  ExportOptions options;
  // The player is looked up from the editor's folder and the project root. The result is stored as
  // it comes, with no check here that one was found.
  options.player = find_player(target, editor_folder, state.project->resources.root);
  options.editor_folder = editor_folder;
  options.project_folder = state.project->resources.root;
  options.title = state.project->config.project.title;
  options.output_folder = output_folder;
  options.target = target;
  options.protection = protection;
  return options;
}

}  // namespace zub::editor
