/*
 * Draws the console: a header with a Clear button, then one row per line of the world's Console
 * resource. console_panel_body drives a frame: the header reports a click through a flag, the
 * clearing follows, and the rows show what is left. A row's assistant button does not act itself
 * but fills an optional prompt, which travels back up to the body and is handed to the assistant
 * once the drawing is over.
 */
#include "zub/editor/shell/console_lines.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {

namespace {

using ui::Role;

// Moves to a new line when an item of that width no longer fits beside the last one.
void wrap_row_for(float width) {
  // SameLine comes first so that the free width is measured from the end of the last item; if that
  // is too little, NewLine ends the row.
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

}  // namespace

ImU32 console_level_colour(core::ConsoleLevel level) {
  if (level >= 2) return ui::role_colour(Role::error);
  if (level == 1) return ui::role_colour(Role::warning);
  return ui::role_colour(Role::primary_text);
}

// Nothing means no button, which happens only when the open project turns Quib off.
std::optional<std::string_view> assistant_button_label(const EditorState& state) {
  if (!state.project) return "Ask Quib";
  const resource::QuibSection& quib = state.project->config.quib;
  if (!quib.enabled) return std::nullopt;
  return quib.friendly ? std::string_view("Ask Quib") : std::string_view("Explain error");
}

std::string console_question(const core::ConsoleLine& line) {
  return fmt::format("Help me fix this error from the console:\n[{}] {}", line.source, line.text);
}

void console_lines(const core::Console& console, const EditorState& state, std::optional<std::string>& prompt) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2});
  if (console.lines.empty()) {
    ui::label("Script output (DISPLAY) and errors appear here.", {12, ui::role_colour(Role::muted_text)});
  } else {
    for (std::size_t i = 0; i < console.lines.size(); ++i) {
      const core::ConsoleLine& line = console.lines[i];
      // The buttons of different rows share label and id, so the line's index keeps them apart.
      ImGui::PushID(static_cast<int>(i));
      console_line_row(line, console_level_colour(line.level), state, prompt);
      ImGui::PopID();
    }
  }
  ImGui::PopStyleVar();
}

void console_line_row(const core::ConsoleLine& line, ImU32 colour, const EditorState& state,
                      std::optional<std::string>& prompt) {
  ui::label(line.source, {11, ui::role_colour(Role::muted_text)});
  // The text goes beside the source when a first word fits, else on a line of its own.
  const ui::TextSpec text{12, colour};
  // Without a space in the text, find gives npos and the whole line counts as the first word.
  float first_word = ui::text_size(line.text.substr(0, line.text.find(' ')), text).x;
  wrap_row_for(first_word);
  ui::TextSpec wrapped = text;
  // Measured after the possible line break, so the text wraps at the width left on the row it
  // landed on.
  wrapped.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ui::label(line.text, wrapped);
  if (line.level != 2) return;
  auto button_label = assistant_button_label(state);
  if (!button_label) return;
  ui::ButtonSpec spec;
  spec.frameless = true;
  spec.text = {10.5f, ui::role_colour(Role::accent)};
  wrap_row_for(ui::button_size(*button_label, spec).x);
  bool clicked = ui::button(fmt::format("{}##ask", *button_label), spec);
  ui::tooltip_on_hover("Ask the assistant to explain this error and suggest a fix");
  if (clicked) prompt = console_question(line);
}

void console_clear_button(bool& clear) {
  ui::ButtonSpec spec;
  spec.frameless = true;
  spec.text = {11, ui::role_colour(Role::muted_text)};
  if (ui::button("Clear##console", spec)) clear = true;
  ui::mark_last_item("console_clear");
}

void console_header_row(bool& clear) {
  ui::label("CONSOLE", {11, ui::role_colour(Role::muted_text), ui::FontFamily::semibold});
  ui::ButtonSpec spec;
  spec.frameless = true;
  spec.text = {11};
  float width = ui::button_size("Clear", spec).x;
  // A content edge at 300 and a button 40 wide give x 260. At 0, SameLine places the button right
  // after the heading.
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - width, 0.0f));
  console_clear_button(clear);
}

void console_panel_body(EditorState& state, QuibPanel& assistant) {
  bool clear = false;
  console_header_row(clear);
  World& world = state.world();
  // The header is already drawn by now, so without a Console the Clear button shows but does
  // nothing.
  if (!world.has_resource<core::Console>()) return;
  if (clear) world.resource_mut<core::Console>()->clear();
  std::optional<std::string> prompt;
  ImGui::BeginChild("console_scroll", {0, 0}, false);
  {
    // The handle on the Console lives only in this block and is gone before the assistant is
    // asked.
    auto console = world.resource<core::Console>();
    console_lines(*console, state, prompt);
  }
  ImGui::EndChild();
  if (prompt) {
    ask_quib(assistant, "sniff", *prompt);
    if (!state.assistant_open && assistant_available(state)) {
      state.assistant_open = true;
      assistant.focus_input = true;
    }
  }
}

}  // namespace zub::editor
