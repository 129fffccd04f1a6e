#pragma once
// The status bar across the bottom of the window: what the user looks at (the
// selected object and its kind, or the scene), the entity count, the frame rate and
// the shadow-volume figures; at the right the Console switch with the count of
// errors not yet seen, the shortcut reminder and the Shaders button.

#include <cstdint>
#include <string>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

void status_bar(EditorState& state, EditorUi& ui);
// Draws the right-hand group; the screen x left of it.
float status_bar_actions(EditorState& state, EditorUi& ui);

// The subject and its badge: the selected live entity and its kind, else the scene
// with "PLAYING" or "SCENE".
struct StatusSubject {
  std::string text;
  std::string badge;
};
StatusSubject status_subject(const EditorState& state);

// The world's error count, remembered as seen while the Console is open; the count
// of errors since then. A replaced world starts the remembered count over.
std::uint64_t update_unseen_errors(EditorUi& ui, const EditorState& state);
// "{} new error{} in the console"
std::string unseen_errors_tooltip(std::uint64_t count);
// "F1 shortcuts", or while the game holds input while playing "Escape release input · F5 stop".
std::string shortcut_reminder(const EditorState& state, const EditorUi& ui);

}  // namespace zub::editor
