#pragma once
// FrameInput: the editor window's key and pointer events of one frame, in arrival
// order, read from SDL and fed to Dear ImGui. ImGui 1.86 keeps only key and button
// states, so the editor's queries read the events here; a query that takes a press away
// also hides that key from ImGui for the rest of the frame (mask_key).
//
// ImGui sees one state per key and button a frame, and a text field acts on one
// editing key a frame, after that frame's typed text. So a frame takes events in
// arrival order only while they cannot fold into one another: a second press of a key
// or button, a second editing key, text after an editing key, or key, text and pointer
// movement after a button press waits, with all that came after it, for the next frame
// (has_backlog says so; the shell then draws that frame at once). So does what comes
// after a key pressed while no text field holds the focus: that key may be a shortcut
// that opens a field, and what is typed after it belongs to the field. A press and its
// release in one frame is one keystroke and stays together; a text field reads the
// modifiers that were held at its editing key. A repeat from SDL is a keystroke too (quick taps of
// one key arrive as repeats), so ImGui makes no repeats of its own.
//
//   ui.input.begin_frame(seconds_now);
//   while (SDL_PollEvent(&e)) ui.input.handle_event(e);
//   ImGui_ImplSDL2_NewFrame();           // display size, clock, cursor
//   ui.input.feed(ImGui::GetIO());       // keys, buttons, wheel and text: ours win
//   ImGui::NewFrame();

#include <SDL2/SDL_events.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/controls.hpp"

struct ImGuiIO;

namespace zub::editor::ui {

using editor::KeyEvent;
using editor::KeyModifiers;

inline constexpr int pointer_button_count = 5;  // primary, secondary, middle, extra 1, extra 2

struct Click {
  Vec2 pos;
  int count = 1;  // 1 to 3
  KeyModifiers modifiers;
};

struct PointerEvent {
  enum class Kind : std::uint8_t { moved, pressed, released };
  Kind kind = Kind::moved;
  int button = 0;
  Vec2 pos;
  std::optional<Click> click;  // releases only
};

class FrameInput {
 public:
  // A release farther than this from its press, or later than click_max_seconds, is a drag.
  static constexpr float click_max_distance = 6.0f;
  static constexpr double click_max_seconds = 0.8;
  // Points scrolled by one wheel notch, spread over a few frames.
  static constexpr float points_per_notch = 50.0f;

  // Starts a frame at the given clock time: drops the last frame's events and masks.
  // After the loop slept waiting for events the gap says nothing about the frame rate,
  // so the stable step keeps its last value.
  void begin_frame(double now_seconds, bool after_wait = false);
  // Records one SDL event. With a window set, events of other windows are left for
  // their own input (each native window has its own context).
  void handle_event(const SDL_Event& event);
  void set_window(Uint32 sdl_window_id) { window_id_ = sdl_window_id; }
  // Writes key, button, wheel, modifier and text state into ImGui before its NewFrame.
  void feed(ImGuiIO& io);

  // The same records without SDL (the SDL reader goes through them too). Times are on
  // the clock of begin_frame, positions in points.
  void key(std::string_view name, bool pressed, bool repeat, KeyModifiers modifiers, int scancode = -1);
  void pointer_moved(Vec2 pos);
  void pointer_left();
  void pointer_pressed(int button, Vec2 pos, int clicks, double time);
  void pointer_released(int button, Vec2 pos, double time);
  void wheel(float notches_x, float notches_y);
  void text(std::string_view utf8);
  void set_modifiers(KeyModifiers modifiers) { keys.modifiers = modifiers; }
  // Overrides the measured step (tests; the shell after a long stall).
  void set_time_step(float seconds) { stable_time_step_ = seconds; }
  void set_pixels_per_point(float ppp) { pixels_per_point_ = ppp; }

  // Hides the key from ImGui until the end of this frame: not down, not pressed.
  void mask_key(std::string_view name);

  // Events that arrived but wait for a later frame.
  bool has_backlog() const { return !backlog_.empty(); }
  // A text field was just asked to open: keys and typed text wait until a text field
  // holds the focus (the toolkit hands it over a frame or two later), at most `frames`
  // frames, so what is typed at once reaches the field and no shortcut.
  void hold_keys_for_field(int frames = 4) { hold_for_field_ = frames; }

  // --- what the queries read ---
  editor::FrameInput keys;  // key events in order, modifiers and keys held now
  std::vector<PointerEvent> pointer_events;
  std::array<bool, pointer_button_count> buttons_down{};
  std::optional<Vec2> hover;
  std::optional<Vec2> press_origin;
  Vec2 scroll;  // smoothed, points, this frame
  Vec2 delta() const;
  float stable_time_step() const { return stable_time_step_; }
  float pixels_per_point() const { return pixels_per_point_; }
  double time() const { return now_; }

 private:
  struct Press {
    Vec2 pos;
    double time = 0;
    int clicks = 1;
  };
  struct Mask {
    int scancode;
    float duration;  // ImGui's held time before the mask, restored next frame
  };
  // One recorded event, kept while it waits for its frame.
  struct Queued {
    enum class Kind : std::uint8_t { key, text, moved, left, pressed, released, wheel, focus_lost };
    Kind kind = Kind::key;
    std::string text;  // key name (empty: a key without one) or typed text
    bool pressed = false;
    bool repeat = false;
    KeyModifiers modifiers;
    int scancode = -1;
    int button = 0;
    Vec2 pos;  // pointer position, or the wheel's notches
    int clicks = 1;
    double time = 0;
  };
  // What this frame took already, to tell which event would fold into an earlier one.
  enum class Change : std::uint8_t { none, pressed, tapped, released };
  struct Taken {
    std::array<Change, 512> keys{};
    std::vector<std::string> unplaced_keys;  // keys without a scancode that changed
    std::array<Change, pointer_button_count> buttons{};
    bool pointer_pressed = false;  // a button went down
    bool pointer_released = false;  // a button came up: a click, which may open a field
    bool editing_key = false;      // a key a text field acts on
    std::optional<KeyModifiers> modifiers;  // held at that key
    bool shortcut_key = false;  // a key pressed while no text field held the focus
    bool own_text = false;      // that key was the last taken: its typed text goes with it
  };
  void offer(Queued q);
  bool fits(const Queued& q) const;
  int key_scancode_of(const Queued& q) const;  // -1: none
  void take(const Queued& q);
  void apply_key(std::string_view name, bool pressed, bool repeat, KeyModifiers modifiers, int scancode);
  void key_scancode(int scancode, bool pressed);

  double now_ = 0;
  std::optional<double> previous_frame_;
  float stable_time_step_ = 1.0f / 60.0f;
  float pixels_per_point_ = 1.0f;
  std::optional<Vec2> hover_at_start_;
  std::array<std::optional<Press>, pointer_button_count> presses_{};
  std::array<bool, pointer_button_count> pressed_this_frame_{};
  Vec2 pending_scroll_;
  Vec2 wheel_notches_;
  std::string text_;
  std::array<bool, 512> scancodes_down_{};
  std::array<bool, 512> scancodes_pressed_{};
  std::vector<std::pair<std::string, int>> frame_scancodes_;  // name -> scancode seen
  std::vector<Mask> masks_;
  std::vector<Mask> restore_;
  ImGuiIO* fed_ = nullptr;
  Uint32 window_id_ = 0;  // 0: every window
  std::deque<Queued> backlog_;
  Taken taken_;
  int hold_for_field_ = 0;
  bool holding_keys_ = false;  // this frame
  bool field_focused_ = false;  // a text field held the focus as this frame began
  std::array<int, pointer_button_count> clicks_this_frame_{};  // the count of this frame's press, 0: none
};

}  // namespace zub::editor::ui
