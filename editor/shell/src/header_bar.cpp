/*
 * Draws the header bar from both ends towards the middle, once per frame. header_bar places the
 * logo and brand, has header_actions lay out the buttons from the right edge leftwards, and then
 * fits the project and scene names into what remains. The HeaderSpace it returns holds the two
 * inner edges, which header_search_slot can take to keep the search box between the groups. Widths
 * are measured before drawing, so each measurement has to use the same text and style as the item
 * it stands for.
 */
#include "zub/editor/shell/header_bar.hpp"

#include "zub/editor/hierarchy/project_search.hpp"

#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "bar_layout.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/menus/buttons.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/shell/installed_torvels.hpp"
#include "zub/editor/shell/player_window.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/shell/shortcuts.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor {

namespace {

using ui::Role;

// Takes the layout by reference because each placement moves it further left. One spec serves for
// measuring and drawing, so the reserved room fits the button.
bool soft(RightToLeft& rtl, std::string_view text, bool enabled = true) {
  ui::ButtonSpec spec = ui::soft_button_spec(enabled);
  rtl.place(ui::button_size(text, spec));
  return ui::button(text, spec);
}

}  // namespace

// An open interface document takes over both buttons with its own history, even during play.
// Otherwise playing disables both, whatever the stacks hold.
HistoryButtons history_buttons(const EditorState& state, const EditorUi& ui) {
  if (ui.interface_document) return {!ui.interface_document->undo.empty(), !ui.interface_document->redo.empty()};
  return {!state.playing && !state.undo_stack.empty(), !state.playing && !state.redo_stack.empty()};
}

HeaderSpace header_bar(EditorState& state, EditorUi& ui) {
  const BarRow row = BarRow::here();
  const float left = ImGui::GetCursorScreenPos().x;
  row.at(left, 30);
  ui::draw_logo(30);
  ui::log_drawn_text({"<logo>", ui::DrawnKind::label, 0, 0, ui::last_item_rect()});

  const ui::TextSpec brand{21, ui::role_colour(Role::primary_text)};
  row.next(ui::text_size("Zub", brand).y, 4);
  ui::label("Zub", brand);

  // The right-hand group first: the names are cut to the room it leaves.
  const float brand_end = ImGui::GetItemRectMax().x;
  const float actions_left = header_actions(state, ui);
  if (state.project) {
    const ui::TextSpec muted{13, ui::role_colour(Role::muted_text)};
    const ui::TextSpec scene{13, ui::role_colour(Role::scene_text)};
    std::string title = state.project->config.project.title;
    std::string scene_name = state.scene_display_path();
    const ui::ButtonSpec soft_spec = ui::soft_button_spec();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Adds up what shares the row with the two names: separator, dot, Save, theme button and gaps.
    // The dot is counted even when it is not drawn, so the names do not change width when the
    // document becomes unsaved. The two 14s are the gaps used again below and must change together
    // with them.
    const float fixed = 14 + ui::text_size("\xE2\x80\xBA", muted).x + 3 * gap + ui::text_size("\xE2\x97\x8F", {9}).x +
                        14 + ui::button_size("Save", soft_spec).x + gap + ui::button_size("\xE2\x98\x80", soft_spec).x;
    // The floor of 80 keeps some of the names readable on a narrow bar, even if the row then runs
    // into the buttons.
    const float room = std::max(actions_left - 12 - brand_end - fixed, 80.0f);
    const float title_width = ui::text_size(title, muted).x, scene_width = ui::text_size(scene_name, scene).x;
    if (title_width + scene_width > room) {
      // The scene's name keeps at least half the room; the title takes what is left.
      const float scene_room = std::max(room - title_width, room / 2);
      const std::string full_title = title, full_scene = scene_name;
      // With a room of 200, a title of 150 and a scene of 120, scene_room is max(50, 100) = 100,
      // so both are cut to 100. With a title of 40 and a scene of 250, scene_room is 160 and the
      // title keeps its full 40.
      title = ui::fit_text(full_title, muted, room - std::min(scene_width, scene_room));
      scene_name = ui::fit_text(full_scene, scene, scene_room);
    }
    row.at(brand_end + 14, ui::text_size(title, muted).y);
    ui::label(title, muted);
    // A difference from the stored title means it was cut, and then the tooltip shows it whole.
    if (title != state.project->config.project.title) ui::tooltip_on_hover(state.project->config.project.title);
    row.next(ui::text_size("\xE2\x80\xBA", muted).y);
    ui::label("\xE2\x80\xBA", muted);
    row.next(ui::text_size(scene_name, scene).y);
    ui::label(scene_name, scene);
    // Any open document with unsaved changes, as the window's title says.
    if (!state.playing && open_documents_differ(state, &ui)) {
      const ui::TextSpec dot{9, ui::role_colour(Role::accent)};
      row.next(ui::text_size("\xE2\x97\x8F", dot).y);
      ui::label("\xE2\x97\x8F", dot);
      ui::tooltip_on_hover("Unsaved changes");
    }
    const ui::ButtonSpec soft = ui::soft_button_spec();
    row.next(ui::button_size("Save", soft).y, 14);
    // The click is held in a variable until the tooltip and mark are attached, since both refer to
    // the item just drawn.
    bool save = ui::button("Save", soft);
    ui::tooltip_on_hover(fmt::format("Save ({})", shortcut_text(state.controls, Shortcut::save)));
    ui::mark_last_item("header_save");
    if (save) {
      save_shown_documents(state, ui);
    }
    // Read once, before the toggle, so that `!light` below is the new theme both when it is
    // applied and when it is queued for saving.
    const bool light = ui::light_theme();
    const char* glyph = light ? "\xF0\x9F\x8C\x99" : "\xE2\x98\x80";
    row.next(ui::button_size(glyph, soft).y);
    bool toggle = ui::button(glyph, soft);
    ui::tooltip_on_hover(light ? "Switch to dark mode" : "Switch to light mode");
    ui::mark_last_item("theme_toggle");
    if (toggle) {
      ui::apply_theme(!light);
      ui.requests.push_back(EditorRequest{EditorRequest::Kind::save_theme, {}, {}, !light});
    }
  }
  // Without a project, the last item drawn is the undo button from header_actions at the right, so
  // its edge cannot serve as the end of the left group.
  const float left_end = state.project ? ImGui::GetItemRectMax().x : brand_end;
  return {left_end, actions_left};
}

// Works from the right edge leftwards, so the first button drawn ends up rightmost. The result is
// the left edge of the undo button, which must stay the last item drawn here.
float header_actions(EditorState& state, EditorUi& ui) {
  // ImGui gives the cursor start and the content maximum relative to the window, so the window's
  // position is added to get screen coordinates. The height is a difference and needs no such
  // shift.
  RightToLeft rtl{BarRow{ImGui::GetWindowPos().y + ImGui::GetCursorStartPos().y,
                         ImGui::GetWindowContentRegionMax().y - ImGui::GetCursorStartPos().y},
                  ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x};

  // 1. Play or Stop.
  const char* title = state.playing ? "\xE2\x96\xA0  Stop" : "\xE2\x96\xB6  Play";
  std::string note = shortcut_text(state.controls, Shortcut::play);
  rtl.place(ui::title_with_note_size(title, note));
  bool play = ui::title_with_note(title, note);
  ui::log_drawn_text({title, ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
  ui::log_drawn_text({note, ui::DrawnKind::label, 11, 0, ui::last_item_rect()});
  ui::mark_last_item("header_play");
  if (play) {
    // The label was chosen before this click, so Play turns into Stop on the next frame.
    if (state.playing) state.stop_play();
    else start_play(state, ui);
  }

  // 2. Another player window, when a Torvel lets the game connect.
  if (state.project && multiplayer_test_available(active_torvels())) {
    bool clicked = soft(rtl, "\xF0\x9F\x91\xA5 +1 player");
    ui::tooltip_on_hover("Open another game window that joins the same world (to test multiplayer)");
    if (clicked) open_player_window(state);
  }

  // 3. Export.
  if (state.project) {
    bool clicked = soft(rtl, "\xF0\x9F\x93\xA4 Export");
    ui::tooltip_on_hover("Export your game for Windows, macOS, Linux\xE2\x80\xA6");
    ui::mark_last_item("header_export");
    // The button toggles the window, as it does the panels.
    if (clicked && export_window_state().open) close_tool_window(ui, ToolWindowKind::Export);
    else if (clicked) open_export_window(export_window_state(), state);
  }

  // 4 and 5. The menus, each opening below its button.
  struct Menu {
    const char* text;
    // The same id goes to OpenPopup and BeginPopup; if they differed, the menu would not appear.
    const char* popup;
    const char* mark;
    void (*content)(EditorState&, EditorUi&);
  };
  for (Menu m : {Menu{"+  New", "header_new_popup", "header_new", menus::header_new_menu},
                 Menu{"Project", "project_menu_popup", "project_menu", project_menu}}) {
    if (soft(rtl, m.text)) ImGui::OpenPopup(m.popup);
    // Taken straight after the button, before the popup's contents become the last item.
    ui::UiRect r = ui::last_item_rect();
    ui::mark_last_item(m.mark);
    // The position is applied only when the popup appears, 4 pixels below the button's left
    // corner.
    ImGui::SetNextWindowPos({r.min.x, r.max.y + 4}, ImGuiCond_Appearing);
    if (ImGui::BeginPopup(m.popup)) {
      m.content(state, ui);
      // ImGui wants EndPopup only when BeginPopup returned true.
      ImGui::EndPopup();
    }
  }

  // 6 and 7. Redo and undo.
  HistoryButtons enabled = history_buttons(state, ui);
  // Null when no interface document is open. This is the same test history_buttons makes, so the
  // enabled flags and the pointer agree.
  InterfaceDocument* document = ui.interface_document ? &*ui.interface_document : nullptr;
  // The button itself is drawn by the menus code, so the size reserved here has to match what that
  // code draws.
  rtl.place(ui::button_size("\xE2\x86\xB7", ui::soft_button_spec(enabled.redo)));
  menus::redo_button(enabled.redo, state, document);
  ui::mark_last_item("header_redo");
  rtl.place(ui::button_size("\xE2\x86\xB6", ui::soft_button_spec(enabled.undo)));
  menus::undo_button(enabled.undo, state, document);
  ui::mark_last_item("header_undo");
  return ImGui::GetItemRectMin().x;
}

void header_search_slot(EditorState& state, EditorUi& ui, std::optional<HeaderSpace> room) {
  if (!state.project) return;
  // 440 x 38 centred on the header bar, moved and narrowed into the room between
  // the groups when the bar is too narrow for that.
  ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  ImVec2 centre{pos.x + size.x * 0.5f, pos.y + size.y * 0.5f};
  float x0 = centre.x - search_slot_width * 0.5f, x1 = centre.x + search_slot_width * 0.5f;
  if (room) {
    constexpr float gap = 16;
    const float free_left = room->left + gap, free_right = room->right - gap;
    // Draws nothing when the gap is too small. Otherwise width is at most the free space, which
    // keeps the upper bound of the clamp below from falling under its lower one.
    if (free_right - free_left < search_slot_least_width) return;
    const float width = std::min(search_slot_width, free_right - free_left);
    // With the bar's centre at 600 and a room from 500 to 1200, the free span is 516 to 1184. The
    // full 440 fits, but the centred start of 380 is moved to 516, and the slot ends at 956.
    x0 = std::clamp(centre.x - width * 0.5f, free_left, free_right - width);
    x1 = x0 + width;
  }
  // 19 is half the slot's height of 38, so the mark, the child window and this position must
  // change together.
  ImGui::SetCursorScreenPos({x0, centre.y - 19});
  if (ui::UiContext* ctx = ui::current_ui())
    ui::record_ui_mark(*ctx, "header_search", {{x0, centre.y - 19}, {x1, centre.y + 19}});
  if (ImGui::BeginChild("##project_search_slot", {x1 - x0, 38}, false, ImGuiWindowFlags_NoScrollbar))
    hierarchy::project_search_palette(state, ui, palette_torvel_entries(installed_torvel_manifests()));
  // Unlike EndPopup, EndChild has to be called whatever BeginChild returned.
  ImGui::EndChild();
}

}  // namespace zub::editor
