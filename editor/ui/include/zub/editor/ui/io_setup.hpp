#pragma once
// The settings every editor window's toolkit context starts with.

struct ImGuiIO;

namespace zub::editor::ui {

// No layout or log files; vertex offsets read by the painter; keyboard navigation
// between controls (arrows, Tab, Space and Enter) in the panels and dialogs.
void set_up_editor_io(ImGuiIO& io);
// The toolkit's named keys at SDL scancodes, where the frame input puts key states.
void map_named_keys(ImGuiIO& io);

}  // namespace zub::editor::ui
