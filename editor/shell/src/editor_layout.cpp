#include "zub/editor/shell/editor_layout.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "zub/editor/quib/panel.hpp"
#include "zub/editor/shell/central_pane.hpp"
#include "zub/editor/shell/console_lines.hpp"
#include "zub/editor/shell/form_pieces.hpp"
#include "zub/editor/shell/new_project.hpp"
#include "zub/editor/shell/header_bar.hpp"
#include "zub/editor/shell/installed_torvels.hpp"
#include "zub/editor/shell/main_view_tabs.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/shell/shortcuts.hpp"
#include "zub/editor/shell/status_bar.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/hook_host/store_publish.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"
#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/diagram_view/panel.hpp"
#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/inspector/empty_state.hpp"
#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/interface_editor/canvas.hpp"
#include "zub/editor/interface_editor/panels.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/editor/rig_tools/timeline.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/modal.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/panels.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/status_toast.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/viewport/viewport_panel.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor {

namespace {

using ui::PanelArea;
using ui::PanelEdge;
using ui::PanelResult;
using ui::PanelSpec;

PanelRect rect_of(const PanelResult& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

// The right panel: the inspector of the selected object (an open interface document's
// properties belong to the interface editor).
void properties_panel(EditorState& state, EditorUi& ui) {
  if (ui.interface_document) {
    interface_editor::interface_properties_panel(ui, state);
    inspector::note_inspector_typing(state, std::nullopt);
    return;
  }
  ui::panel_caption("INSPECTOR");
  if (!inspector::inspector_has_selection(state)) {
    ui::vspace(20);
    inspector::inspector_empty_state();
    inspector::note_inspector_typing(state, std::nullopt);
    return;
  }
  // Held for the frame: a section's action may list the project's files again.
  const auto images = project_picker_files(state, picker_extensions::image);
  const auto models = project_picker_files(state, picker_extensions::model);
  if (ImGui::BeginChild("##inspector_scroll", {0, 0}, false)) {
    inspector::InspectorRequests r =
        inspector::inspector_panel(state, *state.selected, *images, *models, state.rig_editor.pose_mode);
    if (r.open_project_settings) ui.project_settings_open = true;
    inspector::note_inspector_typing(state, state.selected);
  } else {
    inspector::note_inspector_typing(state, std::nullopt);
  }
  ImGui::EndChild();
}

void main_view(EditorState& state, EditorUi& ui, const PanelResult& panel, float ppp) {
  main_view_tabs(ui, state);
  ImGui::Dummy({0, 5});
  switch (central_content(ui)) {
    case CentralContent::diagram:
      reset_view_input(ui);
      ui.viewport_size = {0, 0};
      diagram_view::diagram_panel(state, ui);
      return;
    case CentralContent::preview:
      ui.viewport_size = {0, 0};
      reset_view_input(ui);
      assets::asset_preview_tab(*ui.open_tab, state);
      return;
    case CentralContent::preview_hint:
      reset_view_input(ui);
      ui.viewport_size = {0, 0};
      ui::label("Select an asset to preview it here.");
      return;
    case CentralContent::viewport: break;
  }
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  avail.x = std::max(avail.x, 1.0f);
  avail.y = std::max(avail.y, 1.0f);
  // An open interface document replaces the scene until play starts.
  if (ui.interface_document && !state.playing) {
    ui.main_view_rect = Rect{at.x, at.y, avail.x, avail.y};
    ui.viewport_size = {0, 0};
    ui.main_view_hovered = false;
    interface_editor::interface_editing_surface(state, ui, {{at.x, at.y}, {at.x + avail.x, at.y + avail.y}});
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(avail);
    return;
  }
  viewport::viewport_panel(state, ui, ppp);
  // While playing, the open interface document runs over the game.
  if (ui.interface_document && avail.x > 48 && avail.y > 48) {
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    interface_editor::CanvasRect design{at.x + 24, at.y + 24, at.x + avail.x - 24, at.y + avail.y - 24};
    dl.PushClipRect({design.min_x, design.min_y}, {design.max_x, design.max_y}, true);
    interface_editor::interface_editor_canvas(state, *ui.interface_document, dl, design, "runtime");
    dl.PopClipRect();
  }
  (void)panel;
}

// The central area: bottom panels first (the first is the lowest), the main view last.
void central_area(EditorState& state, EditorUi& ui, PanelArea area, FrameLayout& out, float ppp) {
  const ui::Palette& p = ui::palette();
  const bool doc = ui.interface_document.has_value();
  if (!doc && assistant_available(state)) {
    float h = area.height();
    PanelSpec spec{"quib", PanelEdge::bottom, std::clamp(0.8f * h, 240.0f, 380.0f), 230,
                   std::max(0.8f * h, 240.0f), true, &state.assistant_open};
    spec.margin = {0, 0, 8, 0};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) quib::quib_panel_update(state, state.assistant);
    if (r.drawn) out.assistant = rect_of(r);
    ui::end_panel(r);
  }
  if (!doc) {
    PanelSpec spec{"console", PanelEdge::bottom, 150, 80, 500, true, &state.console_open};
    spec.margin = {0, 0, 8, 0};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) {
      ui::begin_card("console.card", p.card, p.card_border, {14, 14, 10, 10});
      console_panel_body(state, state.assistant);
      ui::end_card();
    }
    if (r.drawn) out.console = rect_of(r);
    ui::end_panel(r);
  }
  if (!doc && !ui.diagram_in_main) {
    float h = area.height();
    float m, M, d;
    if (ui.main_view_open) {
      m = 180, M = std::max(0.85f * h, 180.0f), d = std::min(M, std::max(180.0f, 0.6f * h));
    } else {
      m = 100, M = std::max(h, 100.0f), d = M;
    }
    PanelSpec spec{"diagram", PanelEdge::bottom, d, m, M, true, &state.diagram_open};
    spec.margin = {0, 0, 8, 0};
    spec.wheel_scrolls = false;
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) diagram_view::diagram_panel(state, ui);
    if (r.drawn) out.diagram = rect_of(r);
    ui::end_panel(r);
  }
  // Rig mode's animation timeline, in Pose while its "Animation" toggle is on.
  if (auto owner = rig_tools::selected_rig_owner(state);
      !doc && owner && state.rig_mode && !state.playing && state.rig_editor.pose_mode &&
      state.rig_editor.timeline_visible) {
    PanelSpec spec{"rig_timeline", PanelEdge::bottom, 170, 130, 360, true, &state.rig_editor.timeline_visible};
    spec.margin = {0, 0, 8, 0};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) {
      if (ui::UiContext* ctx = ui::current_ui()) rig_tools::rig_timeline_panel(*ctx, state, state.rig_editor, *owner);
    }
    if (r.drawn) out.rig_timeline = rect_of(r);
    ui::end_panel(r);
  }
  {
    float h = std::max(area.height(), 140.0f);
    PanelSpec spec{"game_view", PanelEdge::top, h, 0, 0, false, &ui.main_view_open};
    // The views zoom by the wheel; only a preview (a long hex dump) scrolls.
    spec.wheel_scrolls = central_content(ui) == CentralContent::preview;
    // The main view keeps its 140 points even when the window leaves less.
    area.max.y = std::max(area.max.y, area.min.y + h);
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) main_view(state, ui, r, ppp);
    if (r.drawn) out.main_view = rect_of(r);
    else ui.viewport_size = {0, 0};
    ui::end_panel(r);
  }
}

// A modal card in the middle of the main window over a dimmed backdrop: a column of
// that width inside that margin. True while it shows; then EndPopup follows.
bool begin_modal_card(const char* id, float column, float margin) {
  const ui::Palette& p = ui::palette();
  return ui::begin_modal_window(id, {p.overlay, p.card_border, margin, column + 2 * margin});
}

// A modal over the whole window while no project is open; it has no close action.
void welcome_overlay(EditorUi& ui) {
  if (!ImGui::IsPopupOpen("##welcome")) ImGui::OpenPopup("##welcome");
  if (!begin_modal_card("##welcome", 440, 26)) return;
  if (ui.path_prompt && !wizard_prompt(*ui.path_prompt)) {
    path_prompt_body(ui);
    ImGui::EndPopup();
    return;
  }
  welcome_header();
  ImGui::Dummy({0, 10});
  ui::label("Zub builds 2D and 3D games with Vulkan and the x scripting language. Start a new project or open an "
            "existing one.",
            {13, ui::light_theme() ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255),
             ui::FontFamily::proportional, 0});
  ImGui::Dummy({0, 14});
  std::optional<NewProjectWizardStart> wizard;
  welcome_actions(wizard, ui.requests);
  if (wizard) open_new_project_wizard(ui, wizard->parent_folder);
  welcome_recent(ui.recent_projects, ui.requests);
  welcome_gpu_line(ui.gpu_name);
  ImGui::EndPopup();
}

// With a project open the prompt floats on its own; without one it lives in the welcome modal.
void path_prompt_window(EditorUi& ui) {
  if (!ui.path_prompt || wizard_prompt(*ui.path_prompt) || path_prompt_in_export_window(ui)) return;
  const ImGuiViewport* v = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos({v->Pos.x + v->Size.x * 0.5f, v->Pos.y + v->Size.y * 0.3f}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({520, 0});
  if (ImGui::Begin("##path_prompt", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoCollapse))
    path_prompt_body(ui);
  ImGui::End();
}

// Tool windows inside the main window, only while no native window shows them.
void tool_windows_inline(EditorState& state, EditorUi& ui) {
  for (ToolWindowKind kind : open_tool_windows(ui)) {
    if (kind == ToolWindowKind::Shortcuts) continue;  // a modal of its own, drawn last
    const ToolWindowInfo& info = tool_window_info(kind);
    const ImGuiViewport* v = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({v->Pos.x + v->Size.x * 0.5f, v->Pos.y + v->Size.y * 0.5f}, ImGuiCond_Appearing,
                            {0.5f, 0.5f});
    ImGui::SetNextWindowSize({float(info.width), float(info.height)}, ImGuiCond_Appearing);
    std::string id = fmt::format("{}###tool{}", info.title_bar ? info.title : std::string_view(),
                                 static_cast<int>(kind));
    bool open = true;
    if (ImGui::Begin(id.c_str(), &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse))
      tool_window_ui(state, ui, kind);
    ImGui::End();
    if (!open) close_tool_window_asked(state, ui, kind);
  }
}

// A question in a modal card over the main window, open while `wanted`; the body runs
// while it shows. Escape or the body's answer ends it by clearing what `wanted` reads.
void question_card(const char* id, bool wanted, const std::function<void()>& body) {
  const bool shown = ImGui::IsPopupOpen(id);
  if (!wanted && !shown) return;
  if (wanted && !shown) ImGui::OpenPopup(id);
  if (!begin_modal_card(id, 480, 24)) return;
  if (wanted) body();
  else ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void question_title(std::string_view text) { ui::label(text, {18, ui::role_colour(ui::Role::primary_text), ui::FontFamily::proportional, 0}); }
void question_text(std::string_view text) { ui::label(text, {13, ui::role_colour(ui::Role::muted_text), ui::FontFamily::proportional, 0}); }

// Closing, or a switch of project or scene, found work it could not save: keep editing,
// or go on and lose it.
void close_refused_card(EditorUi& ui) {
  question_card("##close_refused", ui.close_refused.has_value(), [&] {
    question_title("Some changes could not be saved");
    ImGui::Dummy({0, 8});
    for (const std::string& line : *ui.close_refused) question_text(line);
    ImGui::Dummy({0, 8});
    const RefusedSwitch* to = ui.refused_switch ? &*ui.refused_switch : nullptr;
    const bool creating = to && to->to == RefusedSwitch::To::new_project;
    question_text(!to       ? "Fix the problem and close again, or close without saving and lose these changes."
                  : creating ? "Fix the problem and create the project again, or create it without saving and lose "
                               "these changes."
                             : "Fix the problem and open it again, or open it without saving and lose these changes.");
    ImGui::Dummy({0, 12});
    bool keep = ui::button("Keep editing");
    ui::mark_last_item("close_keep_editing");
    ui::same_line();
    if (!to) {
      if (ui::button("Close without saving")) ui.requests.push_back({EditorRequest::Kind::close_without_saving});
      ui::mark_last_item("close_without_saving");
    } else {
      if (ui::button(creating ? "Create without saving" : "Open without saving"))
        ui.requests.push_back({EditorRequest::Kind::switch_without_saving});
      ui::mark_last_item("switch_without_saving");
    }
    if (ui::UiContext* ctx = ui::current_ui(); ctx && ui::consume_escape(*ctx)) keep = true;
    if (keep) {
      ui.close_refused.reset();
      ui.refused_switch.reset();
    }
  });
}

// The last run ended before these files were saved: each copy is restored or discarded
// only when the user says so; Later leaves them, untouched, for the next open.
void recovery_card(EditorState& state, EditorUi& ui) {
  std::vector<RecoveryOffer>& offers = recovery_offers();
  question_card("##recovery", !offers.empty() && !recovery_card_hidden() && !ui.close_refused, [&] {
    question_title("Unsaved changes were recovered");
    ImGui::Dummy({0, 8});
    question_text("Zub ended before these files were saved. Restore puts the recovered text in the file; Discard "
                  "deletes the copy and keeps the file as it is.");
    ImGui::Dummy({0, 8});
    std::optional<std::size_t> restore, discard;
    for (std::size_t i = 0; i < offers.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      question_text(offers[i].path);
      if (ui::button("Restore")) restore = i;
      ui::mark_last_item(fmt::format("recovery_restore:{}", offers[i].path));
      ui::same_line();
      if (ui::button("Discard")) discard = i;
      ui::mark_last_item(fmt::format("recovery_discard:{}", offers[i].path));
      ImGui::PopID();
    }
    ImGui::Dummy({0, 12});
    bool later = ui::button("Later");
    ui::mark_last_item("recovery_later");
    if (ui::UiContext* ctx = ui::current_ui(); ctx && ui::consume_escape(*ctx)) later = true;
    if (restore) {
      if (auto restored = restore_recovery_copy(state, ui, offers[*restore]); !restored) state.report_error(restored);
      else offers.erase(offers.begin() + static_cast<std::ptrdiff_t>(*restore));
    } else if (discard) {
      discard_recovery_copy(offers[*discard]);
      offers.erase(offers.begin() + static_cast<std::ptrdiff_t>(*discard));
    } else if (later) {
      recovery_card_hidden() = true;
    }
  });
}

// A save found the file of the scene, a script or the interface draft written by someone
// else since Zub read it.
void changed_on_disk_card(EditorState& state, EditorUi& ui) {
  const bool scene = state.scene_changed_on_disk.has_value();
  const bool script = state.script_changed_on_disk.has_value();
  const bool draft = ui.interface_document && ui.interface_document->changed_on_disk;
  const bool wanted = (scene || script || draft) && !ui.close_refused;
  question_card("##scene_changed_on_disk", wanted, [&] {
    const std::string path = scene    ? *state.scene_changed_on_disk
                             : script ? *state.script_changed_on_disk
                                      : ui.interface_document->path;
    const ui::ChangedOnDiskAnswer answer = ui::changed_on_disk_question(
        state, {.path = path, .what = scene ? "scene" : "file", .marks = "scene_changed", .escape_keeps = true});
    const bool overwrite = answer == ui::ChangedOnDiskAnswer::overwrite;
    const bool reload = answer == ui::ChangedOnDiskAnswer::reload;
    const bool keep = answer == ui::ChangedOnDiskAnswer::keep;
    if (scene) {
      if (overwrite) state.report_error(state.save_scene(DocumentOverwrite::confirmed));
      else if (reload) state.report_error(change_open_scene(state, ui, path, SceneChange::reload));
      if (overwrite || reload || keep) state.scene_changed_on_disk.reset();
    } else if (!script) {
      if (overwrite) {
        state.report_error(save_interface_document(*ui.interface_document, state, DocumentOverwrite::confirmed));
      } else if (reload) {
        if (auto read = load_interface_document(state, path)) ui.interface_document = std::move(*read);
        else state.report_error(read);
      }
      if ((overwrite || reload || keep) && ui.interface_document) ui.interface_document->changed_on_disk = false;
    } else if (auto tab = state.script_tab_of(path)) {
      if (overwrite) state.save_script_tab(*tab, DocumentOverwrite::confirmed);
      else if (reload) state.reload_script_tab(*tab);
      if (overwrite || reload || keep) state.script_changed_on_disk.reset();
    } else {
      state.script_changed_on_disk.reset();
    }
  });
}

// A script tab's × found unsaved edits: save them and close, drop them, or keep editing.
void closing_script_tab_card(EditorState& state, EditorUi& ui) {
  const std::optional<std::size_t> tab = ui.closing_script_tab ? state.script_tab_of(*ui.closing_script_tab) : std::nullopt;
  if (!tab) ui.closing_script_tab.reset();  // closed or renamed meanwhile
  question_card("##closing_script_tab", tab && !ui.close_refused, [&] {
    const std::string path = *ui.closing_script_tab;
    const ui::UnsavedEditsAnswer answer = ui::unsaved_edits_question(path, "the tab", "closing_script");
    const bool save = answer == ui::UnsavedEditsAnswer::save;
    const bool drop = answer == ui::UnsavedEditsAnswer::drop;
    const bool keep = answer == ui::UnsavedEditsAnswer::keep;
    // A save that fails (or meets a change on disk, which the card for that asks about)
    // keeps the tab and what was typed.
    if ((save && state.save_script_tab(*tab)) || drop) close_script_tab_of(ui, state, path);
    if (save || drop || keep) ui.closing_script_tab.reset();
  });
}

// The native-code question, where the system's box could not be shown; whoever asked
// waits for the answer and acts on it.
void native_trust_card() {
  const std::shared_ptr<NativeQuestion> asked = question_for_window();
  question_card("##native_trust", asked != nullptr, [&] {
    question_title(native_host_prompt_title);
    ImGui::Dummy({0, 8});
    std::string_view text = asked->text();
    for (std::size_t nl; !text.empty(); text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1)) {
      nl = text.find('\n');
      question_text(text.substr(0, nl));
    }
    ImGui::Dummy({0, 12});
    // The card comes up by itself while the user may be typing: no key answers Yes.
    // Keyboard navigation never lands on it, and Enter and Escape answer No.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop, true);
    const bool yes = ui::button("Yes");
    ImGui::PopItemFlag();
    ui::mark_last_item("native_trust_yes");
    ui::same_line();
    bool no = ui::button("No");
    ui::mark_last_item("native_trust_no");
    if (ui::UiContext* ctx = ui::current_ui(); ctx && (ui::consume_escape(*ctx) || ui::consume_enter(*ctx))) no = true;
    if (yes || no) asked->answer(yes && !no);
  });
}

}  // namespace

// The typed path in place of a native file dialog; Enter or Open completes the request.
void path_prompt_body(EditorUi& ui) {
  PathPrompt& p = *ui.path_prompt;
  ImGui::PushFont(ui::font(ui::TextStyle::heading));
  ImGui::TextUnformatted(p.title.c_str());
  ImGui::PopFont();
  ImGui::TextDisabled("Type the full path:");
  // Asked again until the field has it: a window's first frame may only measure it.
  if (p.focus) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(-1);
  bool done = ui::text_input("##path", p.text, ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemActive()) p.focus = false;
  if (ui::title_with_note("Open", std::nullopt)) done = true;
  ImGui::SameLine();
  bool keep = !ImGui::Button("Cancel");
  if (done && !p.text.empty()) {
    EditorRequest r = p.request;
    r.path = std::filesystem::path(p.text);
    ui.requests.push_back(std::move(r));
    keep = false;
  }
  if (!keep) ui.path_prompt.reset();
}

bool path_prompt_in_export_window(const EditorUi& ui) {
  if (!ui.path_prompt) return false;
  const EditorRequest::Kind kind = ui.path_prompt->request.kind;
  const bool export_asked =
      kind == EditorRequest::Kind::import_publisher_key || kind == EditorRequest::Kind::export_folder_dialog;
  return export_asked && (export_window_state().open || steam_export_window_state().open);
}

// A text field a click or a key opens (whichever control asked for it): the keys typed
// right after wait until the field holds the focus, a frame or two later at a few frames
// a second, so that they reach the field and no shortcut.
void hold_keys_for_asked_fields(const EditorState& state, EditorUi& ui) {
  ui::UiContext* ctx = ui::current_ui();
  const bool open[] = {state.rename_text.has_value(), ui.rename_request.has_value(), ui.new_asset.has_value(),
                       ui.path_prompt.has_value(), ui.diagram_view.palette_request.has_value()};
  std::uint32_t asked = 0;
  for (std::size_t i = 0; i < std::size(open); ++i)
    if (open[i]) asked |= 1u << i;
  if (ctx && (asked & ~ui.fields_asked) != 0) ctx->input.hold_keys_for_field();
  ui.fields_asked = asked;
}

void build_editor_ui(EditorState& state, EditorUi& ui, FrameLayout& out, float ppp) {
  out = FrameLayout{};
  // Picking and gizmos read the camera while the interface is built.
  state.keep_camera_usable();
  // Fields asked for between frames (by a request carried out after the last one).
  hold_keys_for_asked_fields(state, ui);
  // Selection follow-up: a camera picked while an unchanged interface document is open closes it.
  if (state.selected != ui.last_selection) {
    if (state.selected && state.world().is_alive(*state.selected) && ui.interface_document &&
        !ui.interface_document->dirty() && state.world().has<gamesys::Camera>(*state.selected))
      ui.interface_document.reset();
    ui.last_selection = state.selected;
  }
  if (state.playing && ui.preview_mode) show_scene_in_main_view(ui, state);
  // A script opened elsewhere (the inspector's Edit, --script) shows in the main view's code view.
  if (state.show_script && !state.playing) {
    std::string path = std::move(*state.show_script);
    state.show_script.reset();
    open_in_main_view(ui, state, path);
  }
  if (open_view_count(ui, state) == 0) ui.main_view_open = true;

  ui::UiContext* ctx = ui::current_ui();
  if (ctx) handle_shortcuts(*ctx, state, ui);
  ui.pointer_over_assets = false;  // the Assets view sets it again when drawn under the pointer
  if (ctx) handle_dropped_files(*ctx, state, ui);
  if (state.poll_export_result() && ctx) ui::request_repaint_after(*ctx, 0.25);
  if (state.poll_model_imports() && ctx) ui::request_repaint_after(*ctx, 0.1);
  state.refresh_project_files(false);
  refresh_installed_torvels_in_background(state);
  // The Project menu and the search palette ask for the Torvel manager with this flag.
  if (std::exchange(ui.torvel_manager_open, false)) open_torvel_manager(torvel_manager_state(), state);
  // The manager's "Sign in to Zub" is the assistant's sign-in (its client name is the same);
  // set each frame, as the manager outlives any one editor state.
  torvel_manager_state().start_sign_in = [&state](std::string_view) { quib::start_quib_sign_in(state.assistant); };
  if (std::exchange(ui.hook_manager_open, false)) open_hook_manager(hook_manager_window_state(), state);
  // The publishing window lives only while its Torvel is active.
  if (std::none_of(active_torvels().begin(), active_torvels().end(),
                   [](const TorvelInfo& t) { return t.id == "zub.publish"; }))
    store_publish_form().open = false;

  const ui::Palette& p = ui::palette();
  PanelArea area = PanelArea::whole_window();
  {
    PanelSpec spec{"window.header", PanelEdge::top, 64};
    spec.fill = p.panel_fill;
    spec.margin = {28, 28, 0, 0};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) {
      HeaderSpace room = header_bar(state, ui);
      header_search_slot(state, ui, room);
    }
    out.header = rect_of(r);
    ui::end_panel(r);
  }
  {
    PanelSpec spec{"window.status", PanelEdge::bottom, 40};
    spec.fill = p.panel_fill;
    spec.margin = {28, 28, 0, 0};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) status_bar(state, ui);
    out.status_bar = rect_of(r);
    ui::end_panel(r);
  }
  {
    PanelSpec spec{"hierarchy", PanelEdge::left, 250, 180, 420, true, &ui.left_dock_open};
    spec.fill = p.panel_fill;
    spec.margin = {20, 6, 0, 8};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) {
      ui::begin_card("left.card", p.card, p.card_border, {12, 12, 12, 12});
      hierarchy::hierarchy_panel(ui, state, assets::assets_view);
      ui::end_card();
    }
    if (r.drawn) out.left_dock = rect_of(r);
    ui::end_panel(r);
  }
  {
    PanelSpec spec{"inspector", PanelEdge::right, 300, 240, 520, true, &ui.inspector_open};
    spec.fill = p.panel_fill;
    spec.margin = {6, 20, 0, 8};
    PanelResult r = ui::begin_panel(area, spec);
    if (r.content) {
      ui::begin_card("right.card", p.card, p.card_border, {12, 12, 12, 12});
      properties_panel(state, ui);
      ui::end_card();
    }
    if (r.drawn) out.right_dock = rect_of(r);
    ui::end_panel(r);
  }
  {
    // The central area is only a fill behind its own panels; as a window of its own it
    // would compete with them for the display order.
    out.central = PanelRect{area.min.x, area.min.y, area.max.x, area.max.y};
    ImGui::GetBackgroundDrawList()->AddRectFilled(area.min, area.max, p.panel_fill);
    PanelArea inner{{area.min.x + 6, area.min.y}, {area.max.x - 6, area.max.y - 8}};
    central_area(state, ui, inner, out, ppp);
  }

  if (!state.project) welcome_overlay(ui);
  else path_prompt_window(ui);
  if (ctx) ui::status_toast(*ctx, state, ui::light_theme());
  if (!ui.windows_suppressed) {
    tool_windows_inline(state, ui);
    shortcut_help_overlay(state, ui);
  }
  // Never windows of their own, so drawn here whatever other windows are open.
  asset_modals(state, ui);
  // Over any dialog window too: they are about the work in this one.
  close_refused_card(ui);
  recovery_card(state, ui);
  changed_on_disk_card(state, ui);
  closing_script_tab_card(state, ui);
  native_trust_card();
  if (ctx)
    for (std::string& notice : ui::take_notices(*ctx)) state.set_status_owned(std::move(notice));
  hold_keys_for_asked_fields(state, ui);
  // A dialog window has the user's attention: no hover text shows behind it.
  if (ui.windows_suppressed) ui::hide_tooltips();
}

}  // namespace zub::editor
