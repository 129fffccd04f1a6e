#pragma once
// The Console panel's content: one row per line of the world's Console coloured by
// level, the "Clear" button of its header row, and on error lines the button that
// prepares a question for the assistant. The panel body (header, scroll area,
// clearing, handing the question over) assembles them.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "zub/core/app.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/panel_helpers.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

ImU32 console_level_colour(core::ConsoleLevel level);
// "Ask Quib", "Explain error", or none when the project switched the assistant off.
std::optional<std::string_view> assistant_button_label(const EditorState& state);
// "Help me fix this error from the console:\n[source] text"
std::string console_question(const core::ConsoleLine& line);

void console_lines(const core::Console& console, const EditorState& state, std::optional<std::string>& prompt);
void console_line_row(const core::ConsoleLine& line, ImU32 colour, const EditorState& state,
                      std::optional<std::string>& prompt);
void console_clear_button(bool& clear);
// "CONSOLE" and, at the right end, the Clear button.
void console_header_row(bool& clear);

// The Console panel body until the assistant panel brings its own: header row,
// clearing, the lines in a scroll area, and a prepared question handed to the
// assistant request with the mode "sniff".
void console_panel_body(EditorState& state, QuibPanel& assistant);

}  // namespace zub::editor
