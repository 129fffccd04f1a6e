/*
 * Draws the status bar as two groups that share one row: the subject, counts and timings from the
 * left, and the controls from the right. The right-hand group is drawn first and returns its left
 * edge, which bounds the width given to the subject's name. The unseen error count compares the
 * world's console total with the total last seen, which is kept in EditorUi between frames.
 */
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/shell/status_bar.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "bar_layout.hpp"
#include "zub/core/app.hpp"
#include "zub/editor/panel_helpers.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor {

namespace {

using ui::Role;

// A world without a console resource counts as having no errors.
std::uint64_t console_error_count(const World& world) {
  if (!world.has_resource<core::Console>()) return 0;
  return world.resource<core::Console>()->error_count;
}

// The size of outlined_badge around the text.
ImVec2 badge_size(std::string_view text) {
  ImVec2 t = ui::text_size(text, {10.5f, 0, ui::FontFamily::semibold});
  return {t.x + 12, t.y + 4};
}

}  // namespace

// A selection whose entity is no longer alive falls through to the scene, so its name is never
// looked up.
StatusSubject status_subject(const EditorState& state) {
  if (state.selected && state.world().is_alive(*state.selected))
    return {entity_display_name(state.world(), *state.selected),
            std::string(object_kind_label(state.world(), *state.selected))};
  return {state.scene_display_path(), state.playing ? "PLAYING" : "SCENE"};
}

// With 3 errors seen and 5 in the world the result is 2. While the console is open the seen total
// follows the current one, so the result is 0.
std::uint64_t update_unseen_errors(EditorUi& ui, const EditorState& state) {
  // Another world has its own error total, so the seen total starts again from 0 when the serial
  // changes.
  if (ui.console_seen_world != state.world_serial) {
    ui.console_seen_world = state.world_serial;
    ui.console_seen_errors = 0;
  }
  const std::uint64_t errors = console_error_count(state.world());
  if (state.console_open) ui.console_seen_errors = errors;
  // The totals are unsigned: without the comparison, a total that fell below the seen one would
  // wrap to a huge count.
  return errors > ui.console_seen_errors ? errors - ui.console_seen_errors : 0;
}

std::string unseen_errors_tooltip(std::uint64_t count) {
  return fmt::format("{} new error{} in the console", count, count == 1 ? "" : "s");
}

std::string shortcut_reminder(const EditorState& state, const EditorUi& ui) {
  if (state.playing && ui.game_input_captured)
    return fmt::format("{} release input \xC2\xB7 {} stop", shortcut_text(state.controls, Shortcut::release),
                       shortcut_text(state.controls, Shortcut::play));
  return fmt::format("{} shortcuts", shortcut_text(state.controls, Shortcut::help));
}

void status_bar(EditorState& state, EditorUi& ui) {
  const BarRow row = BarRow::here();
  // Read before status_bar_actions, which moves the cursor as it places its items.
  const float start = ImGui::GetCursorScreenPos().x;
  const ui::TextSpec subject_style{12, ui::role_colour(Role::scene_text)};
  const ui::TextSpec muted{11, ui::role_colour(Role::muted_text)};
  // The right-hand group first: the subject's name is cut to the room it leaves.
  const float actions_left = status_bar_actions(state, ui);
  StatusSubject subject = status_subject(state);
  std::string entities = fmt::format("{} entities", state.world().entity_count());
  std::string fps = fmt::format("{:.0f} fps", ui.fps);
  std::string shadows;
  if (ui.shadow_report)
    shadows = fmt::format("\xE2\x97\x90 {} volumes \xC2\xB7 {:.2f} ms", ui.shadow_report->volumes, ui.shadow_report->gpu_ms);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // Three gaps separate the name, badge, entity count and frame rate; the shadow text brings a
  // fourth with it.
  float others = badge_size(subject.badge).x + ui::text_size(entities, muted).x + ui::text_size(fps, muted).x + 3 * gap;
  if (!shadows.empty()) others += ui::text_size(shadows, muted).x + gap;
  // With the actions starting at 900, start at 12 and 300 points of other items, the name gets 900
  // - 12 - 12 - 300 = 576 points. It is never offered less than 40, even when the row is too
  // narrow.
  const std::string name = ui::fit_text(subject.text, subject_style, std::max(actions_left - 12 - start - others, 40.0f));

  row.at(start, ui::text_size(name, subject_style).y);
  ui::label(name, subject_style);
  // The full name is offered on hover only when fit_text had to change it.
  if (name != subject.text) ui::tooltip_on_hover(subject.text);
  row.next(badge_size(subject.badge).y);
  ui::outlined_badge(subject.badge);
  row.next(ui::text_size(entities, muted).y);
  ui::label(entities, muted);
  row.next(ui::text_size(fps, muted).y);
  ui::label(fps, muted);
  if (ui.shadow_report) {
    row.next(ui::text_size(shadows, muted).y);
    ui::label(shadows, muted);
    ui::tooltip_on_hover(shadow_stats_text(*ui.shadow_report));
  }
}

// Items are placed from the right edge inwards, so the first one drawn is the rightmost. Each must
// be measured with the same text and style it is drawn with, or neighbours would overlap.
float status_bar_actions(EditorState& state, EditorUi& ui) {
  RightToLeft rtl{BarRow{ImGui::GetWindowPos().y + ImGui::GetCursorStartPos().y,
                         ImGui::GetWindowContentRegionMax().y - ImGui::GetCursorStartPos().y},
                  ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x};
  const ui::TextSpec muted{11, ui::role_colour(Role::muted_text)};

  if (torvel_has_native_editor(active_torvels(), "zub.shader")) {
    ui::ButtonSpec plain;
    rtl.place(ui::button_size("Shaders", plain));
    bool clicked = ui::button("Shaders", plain);
    ui::tooltip_on_hover("Open the Shaders Torvel editor");
    ui::mark_last_item("open_shaders");
    // Without an open project there is no resource root to start the editor on, so a click does
    // nothing.
    if (clicked && state.project) {
      Result<void> started = native_host_starter()(state.project->resources.root, "zub.shader");
      if (!started) state.set_status_owned("Could not open Shaders: " + started.error().chain());
    }
  }

  std::string reminder = shortcut_reminder(state, ui);
  rtl.place(ui::text_size(reminder, muted));
  ui::label(reminder, muted);
  rtl.skip(6);

  const std::uint64_t unseen = update_unseen_errors(ui, state);
  if (unseen > 0) {
    ui::ButtonSpec count;
    count.frameless = true;
    count.text = {11, ui::role_colour(Role::error)};
    std::string text = fmt::format("\xE2\x97\x8F {}", unseen);
    rtl.place(ui::button_size(text, count));
    // Dear ImGui takes the id from "###" onwards, so the button stays the same item while its
    // number changes. The suffix is not part of the measured text.
    bool clicked = ui::button(text + "###unseen_errors", count);
    ui::tooltip_on_hover(unseen_errors_tooltip(unseen));
    ui::mark_last_item("console_errors");
    // The count was computed above, so it goes away on the next frame, when update_unseen_errors
    // finds the console open. The switch below already shows the open state in this one.
    if (clicked) state.console_open = true;
  }

  const char* console = state.console_open ? "Console \xE2\x96\xBE" : "Console \xE2\x96\xB8";
  ui::ButtonSpec soft = ui::soft_button_spec();
  rtl.place(ui::button_size(console, soft));
  bool toggle = ui::button(std::string(console) + "##console_switch", soft);
  ui::mark_last_item("console_switch");
  if (toggle) toggle_view(ui, state, View::console);
  return rtl.right;
}

}  // namespace zub::editor
