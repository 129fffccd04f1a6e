#pragma once
// The editor's small modal windows (new asset, rename, delete) inside the main window:
// a black backdrop at alpha 100 over the whole window keeps the pointer and the keys
// away from everything behind it; the window is centred, with an inner margin of 22
// points, a corner radius of 10, a 1-point stroke in the border colour and the window
// fill of the theme.
//
//   if (ui::ModalFrame m = ui::begin_modal("delete_asset_modal", ui.delete_confirm_path.has_value()); m.open) {
//     if (m.backdrop_clicked) cancel();  else body();
//     ui::end_modal(!ui.delete_confirm_path);  // closes it when the body dropped the state
//   }

#include <imgui.h>

namespace zub::editor::ui {

// How a modal window looks: its fill and stroke, its inner margin, and a fixed width
// (0: it fits its content).
struct ModalLook {
  ImU32 fill = 0;
  ImU32 border = 0;
  float margin = 22;
  float width = 0;
};

// The modal's window over the dimmed backdrop, centred in the main window; true while it
// shows, and EndPopup follows. The popup must have been opened.
bool begin_modal_window(const char* id, const ModalLook& look);

struct ModalFrame {
  bool open = false;              // the body is drawn; end_modal follows
  bool backdrop_clicked = false;  // a primary click (press and release) outside it while it was the topmost window
};

// Opens the modal while `wanted`; a modal whose state went away is closed.
ModalFrame begin_modal(const char* id, bool wanted);
// `close`: the modal is done, it goes from this frame on.
void end_modal(bool close);

// Call right after a modal's Begin: a press of any button on its backdrop (outside it,
// while it is the topmost window) is kept from the modal's widgets until its release, so
// the field that holds the keys keeps them and its text. True in the frame of the press.
bool take_backdrop_press();

// Whether no popup (a drop-down list, a menu) is open above the current window, so
// that Escape and backdrop clicks belong to it.
bool topmost_popup_is_current();

}  // namespace zub::editor::ui
