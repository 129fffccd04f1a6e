/*
 * Decides which tool windows are open, draws their bodies and closes them, all keyed by
 * ToolWindowKind. There is no central open flag: is_open reads the state each feature keeps, and
 * close_tool_window clears that same state. The three asset kinds are drawn as modals, the
 * shortcuts list can be drawn as an overlay, and dialog_window_ui fills a whole viewport with one
 * kind. These routes share tool_window_ui for the contents, so a body must work in whichever frame
 * surrounds it.
 */
#include "zub/editor/shell/tool_windows.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/hook_host/hook_panel.hpp"
#include "zub/editor/hook_host/store_publish.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"
#include "zub/editor/torvel_manager/torvel_settings.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/form_pieces.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/modal.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/text_field.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {

namespace {

// Indexed by the enumerator's value, so the rows must keep the order of ToolWindowKind. A row
// missing at the end would still compile and leave a value-initialised entry.
constexpr std::array<ToolWindowInfo, tool_window_kind_count> infos{{
    {"Zub", 404, 220, 380, 190, false, true},
    {"Zub", 484, 250, 450, 220, false, true},
    {"Zub", 464, 220, 430, 190, false, true},
    {"Project Settings", 440, 720, 400, 600, true},
    {"Zub", 860, 620, 780, 520},
    {"Zub", 800, 580, 720, 480},
    {"Zub", 560, 600, 480, 500},
    {"Zub", 700, 760, 620, 640},
    {"Zub", 640, 700, 580, 600},
    {"Steam Export", 760, 820, 620, 600},
    {"Zub", 638, 620, 590, 520},
    {"Zub", 428, 520, 390, 460},
}};

// Windows that work on a request or a copy are open while their optional holds one; the others
// have a plain flag. A new kind needs a case here and in close_tool_window, or it could not be
// seen as open or be closed.
bool is_open(const EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::NamePrompt: return ui.new_asset.has_value();
    case ToolWindowKind::RenameAsset: return ui.rename_request.has_value();
    case ToolWindowKind::DeleteAsset: return ui.delete_confirm_path.has_value();
    case ToolWindowKind::ProjectSettings: return ui.project_settings_open;
    case ToolWindowKind::TorvelManager: return torvel_manager_state().open;
    case ToolWindowKind::HookManager: return hook_manager_window_state().open;
    case ToolWindowKind::TorvelSettings: return torvel_settings_slot().has_value();
    case ToolWindowKind::StorePublishing: return store_publish_form().open;
    case ToolWindowKind::Export: return export_window_state().open;
    case ToolWindowKind::SteamExport: return steam_export_window_state().open;
    case ToolWindowKind::NewProjectWizard: return ui.wizard_open;
    case ToolWindowKind::Shortcuts: return ui.help_open;
  }
  return false;
}

// A rename counts as typed only once the name differs from the one it started with, so an
// untouched rename prompt can be dismissed by a click outside.
bool holds_typed_name(const EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::NamePrompt: return ui.new_asset && !ui.new_asset->name.empty();
    case ToolWindowKind::RenameAsset: return ui.rename_request && ui.rename_request->name != ui.rename_request->first_name;
    default: return false;
  }
}

}  // namespace

const ToolWindowInfo& tool_window_info(ToolWindowKind kind) { return infos[static_cast<std::size_t>(kind)]; }

// Lists the kinds in table order and leaves out the modal ones, which asset_modal_open reports
// instead.
std::vector<ToolWindowKind> open_tool_windows(const EditorUi& ui) {
  std::vector<ToolWindowKind> out;
  for (std::size_t i = 0; i < tool_window_kind_count; ++i)
    if (!infos[i].modal && is_open(ui, static_cast<ToolWindowKind>(i))) out.push_back(static_cast<ToolWindowKind>(i));
  return out;
}

bool asset_modal_open(const EditorUi& ui) {
  for (std::size_t i = 0; i < tool_window_kind_count; ++i)
    if (infos[i].modal && is_open(ui, static_cast<ToolWindowKind>(i))) return true;
  return false;
}

// The array order is the priority. With a rename and a delete both requested, the rename sets
// earlier, so the delete is not wanted until the rename has closed.
void asset_modals(EditorState& state, EditorUi& ui) {
  constexpr std::pair<ToolWindowKind, const char*> modals[] = {{ToolWindowKind::NamePrompt, "new_asset_modal"},
                                                                {ToolWindowKind::RenameAsset, "rename_asset_modal"},
                                                                {ToolWindowKind::DeleteAsset, "delete_asset_modal"}};
  bool earlier = false;  // a modal of its own level replaces another: one at a time
  for (auto [kind, id] : modals) {
    const bool wanted = !earlier && is_open(ui, kind);
    earlier = earlier || wanted;
    // Called for the unwanted kinds too, with false, so each modal is told every frame whether it
    // should show.
    ui::ModalFrame m = ui::begin_modal(id, wanted);
    if (!m.open) continue;
    // A click beside the card dismisses it, unless that would drop a typed name.
    if (m.backdrop_clicked && !holds_typed_name(ui, kind)) close_tool_window(ui, kind);
    else tool_window_ui(state, ui, kind);
    // Asked again after the body, because the click or the body may have closed the window during
    // this frame.
    ui::end_modal(!is_open(ui, kind));
  }
}

// Closes at once without asking about unsaved work; close_tool_window_asked is the entry that
// checks first.
void close_tool_window(EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::NamePrompt: ui.new_asset.reset(); break;
    case ToolWindowKind::RenameAsset:
      ui.rename_request.reset();
      // The error goes with the request, otherwise the next rename would open showing the old
      // message. The delete case does the same.
      ui.rename_error.reset();
      break;
    case ToolWindowKind::DeleteAsset:
      ui.delete_confirm_path.reset();
      ui.delete_error.reset();
      break;
    // Closing without Save drops the working copy.
    case ToolWindowKind::ProjectSettings:
      ui.project_settings_open = false;
      project_settings_slot().reset();
      break;
    case ToolWindowKind::TorvelManager: torvel_manager_state().open = false; break;
    case ToolWindowKind::HookManager: hook_manager_window_state().open = false; break;
    case ToolWindowKind::TorvelSettings: torvel_settings_slot().reset(); break;
    case ToolWindowKind::StorePublishing: store_publish_form().open = false; break;
    // Refused while an export runs: the window shows its progress.
    case ToolWindowKind::Export:
      // The hook settings are saved only when close_export_window reports true, so a refused close
      // writes nothing.
      if (close_export_window(export_window_state())) save_hook_settings(hook_panel_state());
      break;
    case ToolWindowKind::SteamExport:
      if (close_export_window(steam_export_window_state())) save_hook_settings(hook_panel_state());
      break;
    case ToolWindowKind::NewProjectWizard: close_new_project_wizard(ui); break;
    case ToolWindowKind::Shortcuts: ui.help_open = false; break;
  }
}

// With unsaved project settings the window stays open and only its closing mark is set on the
// working copy, leaving the decision to the window's body. The dereference relies on
// unsaved_project_settings being true only while the slot holds a copy.
void close_tool_window_asked(const EditorState& state, EditorUi& ui, ToolWindowKind kind) {
  if (kind == ToolWindowKind::ProjectSettings && unsaved_project_settings(state)) {
    project_settings_slot()->closing = true;
    return;
  }
  close_tool_window(ui, kind);
}

// Draws only the contents; the caller has already begun the surrounding window or modal and ends
// it afterwards. A body may close its own kind while drawing, so callers look at the open state
// again after this returns.
void tool_window_ui(EditorState& state, EditorUi& ui, ToolWindowKind kind) {
  switch (kind) {
    case ToolWindowKind::NamePrompt:
      new_asset_dialog(state, ui, NewAssetFonts{ui::font(ui::FontFamily::proportional, 20),
                                                ui::font(ui::FontFamily::proportional, 12), ui::text_input_with_hint},
                       !ui::light_theme());
      return;
    case ToolWindowKind::RenameAsset: return assets::rename_asset_window(state, ui);
    case ToolWindowKind::DeleteAsset: return assets::delete_asset_window(state, ui);
    case ToolWindowKind::ProjectSettings: {
      auto& window = project_settings_slot();
      // The working copy is made on the first draw after opening, not by whoever set the open
      // flag.
      if (!window) open_project_settings(window, state);
      ui::UiContext* ctx = ui::current_ui();
      // Three things end the window: no copy could be made, there is no current UI context, or the
      // body returned false. The test order matters, since the body needs both the copy and the
      // context. Closing here does not ask again about unsaved settings.
      if (!window || !ctx || !project_settings_body(state, *ctx, *window)) {
        window.reset();
        close_tool_window(ui, kind);
      }
      return;
    }
    case ToolWindowKind::TorvelManager:
      ui::label("Torvel Manager", {20, ui::role_colour(ui::Role::primary_text)});
      return torvel_manager_window(torvel_manager_state(), state, ui);
    case ToolWindowKind::HookManager:
      ui::label("Hook Manager", {20, ui::role_colour(ui::Role::primary_text)});
      return show_hook_manager(hook_manager_window_state(), state, ui);
    case ToolWindowKind::TorvelSettings: return torvel_settings_window(state, ui, torvel_settings_slot());
    case ToolWindowKind::StorePublishing:
      ui::label("Publish to Zub Store", {20, ui::role_colour(ui::Role::primary_text)});
      return show_store_publish(state, ui, store_publish_form(), false);
    case ToolWindowKind::Export:
    case ToolWindowKind::SteamExport: {
      // Both export kinds run the same body and differ only in the state object it works on.
      ExportWindowState& window =
          kind == ToolWindowKind::Export ? export_window_state() : steam_export_window_state();
      // The folder or key file this window asked for is typed here, above its body.
      if (path_prompt_in_export_window(ui)) {
        path_prompt_body(ui);
        ui::vspace(10);
      }
      // The body only reports what was asked for. The folder dialog and key import are queued in
      // ui.requests, while opening the Steam window and closing are done here.
      ExportWindowRequests asked = export_window(window, state, ui);
      if (asked.choose_output_folder) ui.requests.push_back({EditorRequest::Kind::export_folder_dialog});
      if (asked.import_key_file) ui.requests.push_back({EditorRequest::Kind::import_publisher_key});
      if (asked.open_steam) open_steam_export_window(window, steam_export_window_state(), state);
      if (asked.close) close_tool_window(ui, kind);
      return;
    }
    case ToolWindowKind::NewProjectWizard: return new_project_wizard_window(ui);
    case ToolWindowKind::Shortcuts: {
      // A 380-point column: the heading, the list in a scroll area, the note and "Got it".
      ImGui::BeginGroup();
      ui::label("Shortcuts", {20, ui::role_colour(ui::Role::primary_text)});
      ImGui::Dummy({380, 8});
      // As tall as the list, at most the screen height less 170 points, at least 100. A
      // window of fixed size (its own native one) keeps room for the note and the button
      // below, as tall as they were last frame, so the list is its only scroll area.
      float most = std::max(ImGui::GetIO().DisplaySize.y - 170, 100.0f);
      // The window's storage outlives the frame, which is how the footer height measured below
      // reaches the next one.
      ImGuiStorage& kept = *ImGui::GetStateStorage();
      const ImGuiID footer_id = ImGui::GetID("shortcuts_footer");
      // The overlay sizes itself to its contents and keeps the screen limit. In a fixed window
      // with 400 points left, the first frame assumes an 80-point footer and gives the list at
      // most 320.
      if (!(ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_AlwaysAutoResize))
        most = std::max(ImGui::GetContentRegionAvail().y - kept.GetFloat(footer_id, 80.0f), 100.0f);
      // The 6 is the cell padding pushed below, 3 above and 3 under each line. With 14-point text,
      // 30 shortcuts need 30 * 20 + 8 = 608 points.
      const float rows = static_cast<float>(shortcut_count) * (ImGui::GetTextLineHeight() + 6) + 8;
      ImGui::BeginChild("shortcuts_scroll", {380, std::min(rows, most)}, false, ImGuiWindowFlags_NoBackground);
      // 30 points between the columns, 6 between the rows.
      ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {15, 3});
      if (ImGui::BeginTable("shortcuts", 2)) {
        shortcut_list_rows(state.controls);
        ImGui::EndTable();
      }
      // Outside the if, because the padding was pushed whether or not the table began.
      ImGui::PopStyleVar();
      ImGui::EndChild();
      const float footer_top = ImGui::GetCursorPosY();
      ui::label("Rebind keys and pointer gestures in Project Settings \xE2\x86\x92 Editor Controls.",
                {12, ui::role_colour(ui::Role::muted_text)});
      ImGui::Dummy({0, 10});
      const bool done = ui::title_with_note("Got it", std::nullopt);
      ui::log_drawn_text({"Got it", ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
      ui::mark_last_item("shortcuts_got_it");
      // Covers the note, the gap and the button; if their height changes, the list adapts one
      // frame later.
      kept.SetFloat(footer_id, ImGui::GetCursorPosY() - footer_top);
      ImGui::EndGroup();
      if (done) close_tool_window(ui, kind);
      return;
    }
  }
}

// Draws one kind as the only window of the current context's main viewport, filling it completely,
// so moving and resizing are switched off here.
void dialog_window_ui(EditorState& state, EditorUi& ui, ToolWindowKind kind) {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(v->Pos);
  ImGui::SetNextWindowSize(v->Size);
  const ui::Palette& p = ui::palette();
  const ToolWindowInfo& info = tool_window_info(kind);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, p.window_fill);
  ImGui::PushStyleColor(ImGuiCol_Border, p.window_outline);
  // Below the title bar, or below the drag strip of a window without one.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, info.title_bar ? ImVec2{18, 18} : ImVec2{20, 40});
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoCollapse;
  if (!info.title_bar) flags |= ImGuiWindowFlags_NoTitleBar;
  bool open = true;
  // Only "###dialog" forms the window's id, so it stays the same whatever the title says.
  const std::string name = fmt::format("{}###dialog", info.title);
  // The close button exists only with a title bar; without one, open can turn false only through
  // the Escape test below.
  ImGui::Begin(name.c_str(), info.title_bar ? &open : nullptr, flags);
  // Begin has read the padding and colours by now. Popping them here keeps them from reaching
  // child windows and popups in the body.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  tool_window_ui(state, ui, kind);
  // The shortcuts list closes on Escape in its own window as it does over the editor.
  if (kind == ToolWindowKind::Shortcuts && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
    if (ui::UiContext* ctx = ui::current_ui(); ctx && ui::consume_escape(*ctx)) open = false;
  ImGui::End();
  // Done after End, and through the asking variant, so the title bar's close button cannot
  // silently drop unsaved project settings.
  if (!open) close_tool_window_asked(state, ui, kind);
}

// Keeps Dear ImGui's popup in step with ui.help_open. Wanted but not shown opens it, shown but no
// longer wanted closes it, and neither returns early. The id must be used at the same level of the
// id stack for the query, the opening and the begin, or they would mean different popups.
void shortcut_help_overlay(EditorState& state, EditorUi& ui) {
  constexpr const char* id = "##shortcut_help";
  const bool shown = ImGui::IsPopupOpen(id);
  if (!ui.help_open && !shown) return;
  if (ui.help_open && !shown) ImGui::OpenPopup(id);
  const ui::Palette& p = ui::palette();
  const ImGuiViewport* v = ImGui::GetMainViewport();
  // The pivot of one half puts the popup's centre, not its corner, on the viewport's centre: a
  // 1000 by 800 viewport at the origin gives 500, 400.
  ImGui::SetNextWindowPos({v->Pos.x + v->Size.x * 0.5f, v->Pos.y + v->Size.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::PushStyleColor(ImGuiCol_PopupBg, p.overlay);
  ImGui::PushStyleColor(ImGuiCol_Border, p.card_border);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {24, 24});
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1);
  const bool open = ImGui::BeginPopupModal(id, nullptr,
                                           ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                               ImGuiWindowFlags_AlwaysAutoResize);
  // Popped before the early return so the style stacks stay balanced on both paths. EndPopup, in
  // contrast, belongs only to a begin that returned true.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (!open) return;
  // Only while this modal is the topmost popup: an open drop-down inside it takes Escape and clicks.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* self = ImGui::GetCurrentWindow();
  const bool topmost = !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window == self;
  if (ui.help_open && topmost) {
    ui::UiContext* ctx = ui::current_ui();
    const bool on_backdrop = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                             !self->Rect().Contains(ImGui::GetIO().MousePos);
    if (on_backdrop || (ctx && ui::consume_escape(*ctx))) ui.help_open = false;
  }
  // When Escape or a backdrop click has just cleared the flag, the popup closes in this same frame
  // without drawing its body. "Got it" clears the flag inside the body, so there the popup closes
  // on the next frame.
  if (ui.help_open) tool_window_ui(state, ui, ToolWindowKind::Shortcuts);
  else ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace zub::editor
