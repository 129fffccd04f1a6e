#include "zub/editor/ui/frame_input.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "zub/editor/ui/key_names.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::ui {
namespace {

KeyModifiers sdl_modifiers(Uint16 mod) {
  KeyModifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.command = m.ctrl;  // Command is Ctrl off the Mac; Mac Command is never set
  m.super = (mod & KMOD_GUI) != 0;
  return m;
}

// SDL numbers left, middle, right, X1, X2 from 1; ours are primary, secondary, middle, extras.
int pointer_button(Uint8 sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A press a text field acts on by its key, not by typed text: it handles one such key a
// frame, and only after the frame's text.
bool is_editing_press(std::string_view name, KeyModifiers m) {
  static constexpr std::string_view keys[] = {"Backspace", "Delete", "Enter", "Tab",  "Escape",   "Left",     "Right",
                                               "Up",        "Down",   "Home",  "End", "PageUp",   "PageDown", "Insert"};
  if (is_modifier_key_name(name)) return false;
  return m.ctrl || m.command || std::find(std::begin(keys), std::end(keys), name) != std::end(keys);
}

// Tab in a text field asks ImGui for the next field of its window, wrapping round. In
// a window where the field is the only one it finds that field again, and the field
// stays active: what is typed next still goes into it. Tab leaves the field instead, as
// it leaves any other.
void leave_lone_field_on_tab() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g || !g->NavMoveSubmitted || !(g->NavMoveFlags & ImGuiNavMoveFlags_Tabbing)) return;
  if (g->NavMoveFlags & ImGuiNavMoveFlags_FocusApi) return;  // SetKeyboardFocusHere, not the Tab key
  if (g->ActiveId == 0 || g->ActiveId != g->InputTextState.ID) return;
  const ImGuiID found = g->NavMoveResultLocal.ID ? g->NavMoveResultLocal.ID : g->NavTabbingResultFirst.ID;
  if (found != g->ActiveId) return;
  ImGui::NavMoveRequestCancel();
  ImGui::ClearActiveID();
}

}  // namespace

void FrameInput::begin_frame(double now_seconds, bool after_wait) {
  if (previous_frame_ && !after_wait) {
    double gap = now_seconds - *previous_frame_;
    if (gap > 0) stable_time_step_ = static_cast<float>(gap);
  }
  previous_frame_ = now_seconds;
  now_ = now_seconds;
  keys.events.clear();
  pointer_events.clear();
  pressed_this_frame_.fill(false);
  scancodes_pressed_.fill(false);
  frame_scancodes_.clear();
  wheel_notches_ = {};
  text_.clear();
  restore_ = std::move(masks_);
  masks_.clear();
  hover_at_start_ = hover;
  fed_ = nullptr;
  taken_ = Taken{};
  clicks_this_frame_.fill(0);
  holding_keys_ = false;
  const ImGuiContext* g = ImGui::GetCurrentContext();
  field_focused_ = g && g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
  if (hold_for_field_ > 0) {
    holding_keys_ = !field_focused_;
    hold_for_field_ = field_focused_ ? 0 : hold_for_field_ - 1;
  }
  // What waited goes first, as far as it fits in this frame.
  while (!backlog_.empty() && fits(backlog_.front())) {
    take(backlog_.front());
    backlog_.pop_front();
  }
}

void FrameInput::offer(Queued q) {
  if (backlog_.empty() && fits(q)) take(q);
  else backlog_.push_back(std::move(q));
}

bool FrameInput::fits(const Queued& q) const {
  using K = Queued::Kind;
  const Taken& t = taken_;
  switch (q.kind) {
    case K::key: {
      // Nothing a widget reads waits behind a click: the click decides where it goes,
      // and a field it opens is there from the next frame.
      if (t.pointer_pressed || t.pointer_released || holding_keys_) return false;
      if (q.pressed && t.shortcut_key) return false;
      const int sc = key_scancode_of(q);
      const bool down = sc >= 0 ? scancodes_down_[static_cast<std::size_t>(sc)]
                                : std::find(keys.keys_down.begin(), keys.keys_down.end(), q.text) != keys.keys_down.end();
      // A press of a key already down is no new keystroke, unless the system calls it a
      // repeat: those are keystrokes too (quick taps of one key arrive as repeats).
      if (q.pressed && down && !q.repeat) return true;
      Change c = Change::none;
      if (sc >= 0) c = t.keys[static_cast<std::size_t>(sc)];
      else if (std::find(t.unplaced_keys.begin(), t.unplaced_keys.end(), q.text) != t.unplaced_keys.end()) c = Change::pressed;
      if (q.pressed) return c == Change::none && !(t.editing_key && is_editing_press(q.text, q.modifiers));
      return c == Change::none || c == Change::pressed;  // a release after its press is one keystroke
    }
    case K::text:
      return !t.pointer_pressed && !t.pointer_released && !t.editing_key && !holding_keys_ &&
             (!t.shortcut_key || t.own_text);
    case K::moved:
    case K::left:
    case K::wheel: return !t.pointer_pressed;
    case K::pressed: return t.buttons[static_cast<std::size_t>(q.button)] == Change::none;
    case K::released: {
      Change c = t.buttons[static_cast<std::size_t>(q.button)];
      return c == Change::none || c == Change::pressed;
    }
    case K::focus_lost: return true;
  }
  return true;
}

int FrameInput::key_scancode_of(const Queued& q) const {
  int sc = q.scancode;
  if (sc < 0)
    if (auto known = key_name_scancode(q.text)) sc = *known;
  return sc >= 0 && sc < static_cast<int>(scancodes_down_.size()) ? sc : -1;
}

void FrameInput::take(const Queued& q) {
  using K = Queued::Kind;
  Taken& t = taken_;
  t.own_text = false;
  switch (q.kind) {
    case K::key: {
      const int sc = key_scancode_of(q);
      const bool down = sc >= 0 ? scancodes_down_[static_cast<std::size_t>(sc)]
                                : std::find(keys.keys_down.begin(), keys.keys_down.end(), q.text) != keys.keys_down.end();
      if (q.repeat || q.pressed != down) {
        if (q.pressed && !field_focused_ && !is_modifier_key_name(q.text)) t.shortcut_key = t.own_text = true;
        if (sc >= 0) {
          Change& c = t.keys[static_cast<std::size_t>(sc)];
          c = q.pressed ? Change::pressed : (c == Change::pressed ? Change::tapped : Change::released);
        } else {
          t.unplaced_keys.push_back(q.text);
        }
        if (q.pressed && is_editing_press(q.text, q.modifiers)) {
          t.editing_key = true;
          t.modifiers = q.modifiers;
        }
      }
      if (q.text.empty()) {
        key_scancode(q.scancode, q.pressed);  // still reaches ImGui's key array
        keys.modifiers = q.modifiers;
      } else {
        apply_key(q.text, q.pressed, q.repeat, q.modifiers, q.scancode);
      }
      break;
    }
    case K::text: text_ += q.text; break;
    case K::moved:
      hover = q.pos;
      pointer_events.push_back({PointerEvent::Kind::moved, 0, q.pos, std::nullopt});
      break;
    case K::left: hover.reset(); break;
    case K::pressed: {
      t.buttons[static_cast<std::size_t>(q.button)] = Change::pressed;
      t.pointer_pressed = true;
      hover = q.pos;
      pointer_events.push_back({PointerEvent::Kind::pressed, q.button, q.pos, std::nullopt});
      if (!std::any_of(buttons_down.begin(), buttons_down.end(), [](bool b) { return b; })) press_origin = q.pos;
      buttons_down[q.button] = true;
      pressed_this_frame_[q.button] = true;
      presses_[q.button] = Press{q.pos, q.time, std::clamp(q.clicks, 1, 3)};
      clicks_this_frame_[q.button] = std::clamp(q.clicks, 1, 3);
      break;
    }
    case K::released: {
      Change& c = t.buttons[static_cast<std::size_t>(q.button)];
      c = c == Change::pressed ? Change::tapped : Change::released;
      t.pointer_released = true;
      hover = q.pos;
      PointerEvent ev{PointerEvent::Kind::released, q.button, q.pos, std::nullopt};
      if (const auto& press = presses_[q.button]) {
        bool near = length(q.pos - press->pos) <= click_max_distance;
        bool quick = q.time - press->time <= click_max_seconds;
        if (near && quick) ev.click = Click{q.pos, press->clicks, keys.modifiers};
      }
      presses_[q.button].reset();
      buttons_down[q.button] = false;
      pointer_events.push_back(ev);
      if (!std::any_of(buttons_down.begin(), buttons_down.end(), [](bool b) { return b; })) press_origin.reset();
      break;
    }
    case K::wheel:
      wheel_notches_.x += q.pos.x;
      wheel_notches_.y += q.pos.y;
      pending_scroll_.x += q.pos.x * points_per_notch;
      pending_scroll_.y += q.pos.y * points_per_notch;
      break;
    case K::focus_lost:
      // Releases that happen elsewhere never arrive; nothing stays held.
      keys.keys_down.clear();
      scancodes_down_.fill(false);
      keys.modifiers = {};
      buttons_down.fill(false);
      presses_.fill(std::nullopt);
      press_origin.reset();
      break;
  }
}

// The window an event belongs to; 0 for events of no window.
static Uint32 event_window(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    default: return 0;
  }
}

void FrameInput::handle_event(const SDL_Event& e) {
  if (window_id_ != 0 && event_window(e) != window_id_) return;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      auto name = sdl_key_name(e.key.keysym.sym, e.key.keysym.scancode);
      KeyModifiers m = sdl_modifiers(e.key.keysym.mod);
      bool pressed = e.type == SDL_KEYDOWN;
      if (name) {
        key(*name, pressed, e.key.repeat != 0, m, e.key.keysym.scancode);
      } else {
        Queued q;
        q.pressed = pressed;
        q.repeat = e.key.repeat != 0;
        q.modifiers = m;
        q.scancode = e.key.keysym.scancode;
        offer(std::move(q));
      }
      break;
    }
    case SDL_TEXTINPUT: text(e.text.text); break;
    case SDL_MOUSEMOTION: pointer_moved({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = pointer_button(e.button.button);
      if (b < 0) break;
      Vec2 pos{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      double t = e.button.timestamp / 1000.0;
      if (e.type == SDL_MOUSEBUTTONDOWN) pointer_pressed(b, pos, e.button.clicks, t);
      else pointer_released(b, pos, t);
      break;
    }
    case SDL_MOUSEWHEEL: {
      float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      wheel(dir * e.wheel.preciseX, dir * e.wheel.preciseY);
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer_left();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) offer({.kind = Queued::Kind::focus_lost});
      break;
    default: break;
  }
}

void FrameInput::key_scancode(int scancode, bool pressed) {
  if (scancode < 0 || scancode >= static_cast<int>(scancodes_down_.size())) return;
  if (pressed && !scancodes_down_[scancode]) scancodes_pressed_[scancode] = true;
  scancodes_down_[scancode] = pressed;
}

void FrameInput::key(std::string_view name, bool pressed, bool repeat, KeyModifiers modifiers, int scancode) {
  offer({.kind = Queued::Kind::key, .text = std::string(name), .pressed = pressed, .repeat = repeat,
         .modifiers = modifiers, .scancode = scancode});
}

void FrameInput::apply_key(std::string_view name, bool pressed, bool repeat, KeyModifiers modifiers, int scancode) {
  if (scancode < 0) {
    if (auto sc = key_name_scancode(name)) scancode = *sc;
  }
  keys.events.push_back(KeyEvent{std::string(name), pressed, repeat, modifiers});
  keys.modifiers = modifiers;
  auto& down = keys.keys_down;
  auto it = std::find(down.begin(), down.end(), name);
  if (pressed && it == down.end()) down.emplace_back(name);
  if (!pressed && it != down.end()) down.erase(it);
  if (scancode >= 0) {
    frame_scancodes_.emplace_back(std::string(name), scancode);
    key_scancode(scancode, pressed);
    // A repeat is a keystroke of its own for ImGui, which then makes no repeats itself.
    if (repeat && pressed && scancode < static_cast<int>(scancodes_pressed_.size())) scancodes_pressed_[scancode] = true;
  }
}

void FrameInput::pointer_moved(Vec2 pos) { offer({.kind = Queued::Kind::moved, .pos = pos}); }

void FrameInput::pointer_left() { offer({.kind = Queued::Kind::left}); }

void FrameInput::pointer_pressed(int button, Vec2 pos, int clicks, double time) {
  if (button < 0 || button >= pointer_button_count) return;
  offer({.kind = Queued::Kind::pressed, .button = button, .pos = pos, .clicks = clicks, .time = time});
}

void FrameInput::pointer_released(int button, Vec2 pos, double time) {
  if (button < 0 || button >= pointer_button_count) return;
  offer({.kind = Queued::Kind::released, .button = button, .pos = pos, .time = time});
}

void FrameInput::wheel(float notches_x, float notches_y) {
  offer({.kind = Queued::Kind::wheel, .pos = {notches_x, notches_y}});
}

void FrameInput::text(std::string_view utf8) { offer({.kind = Queued::Kind::text, .text = std::string(utf8)}); }

Vec2 FrameInput::delta() const {
  if (!hover || !hover_at_start_) return {};
  return *hover - *hover_at_start_;
}

void FrameInput::mask_key(std::string_view name) {
  std::vector<int> codes;
  for (const auto& [n, sc] : frame_scancodes_)
    if (n == name) codes.push_back(sc);
  if (codes.empty())
    if (auto sc = key_name_scancode(name)) codes.push_back(*sc);
  for (int sc : codes) {
    bool known = std::any_of(masks_.begin(), masks_.end(), [&](const Mask& m) { return m.scancode == sc; });
    float duration = fed_ ? fed_->KeysDownDuration[sc] : -1.0f;
    if (!known) masks_.push_back({sc, duration});
    if (fed_) {
      fed_->KeysDown[sc] = false;
      fed_->KeysDownDuration[sc] = -1.0f;
      fed_->KeysDownDurationPrev[sc] = -1.0f;
    }
  }
}

void FrameInput::feed(ImGuiIO& io) {
  // A key masked last frame and still held carries on where it was, or ImGui would take
  // its state back as a fresh press.
  for (const Mask& m : restore_)
    if (scancodes_down_[m.scancode] && m.duration >= 0.0f) io.KeysDownDuration[m.scancode] = m.duration;
  restore_.clear();
  // A key pressed and released within the frame is down for this one, so ImGui sees it.
  for (std::size_t i = 0; i < scancodes_down_.size(); ++i) io.KeysDown[i] = scancodes_down_[i] || scancodes_pressed_[i];
  // A key tapped in the last frame and pressed again in this one: ImGui saw it down
  // both times, so it is told the press is new.
  for (std::size_t i = 0; i < scancodes_pressed_.size(); ++i)
    if (scancodes_pressed_[i] && io.KeysDownDuration[i] >= 0.0f) io.KeysDownDuration[i] = -1.0f;
  for (const Mask& m : masks_) io.KeysDown[m.scancode] = false;  // taken before the feed
  // A text field reads the modifiers with its editing key: those held when it was pressed.
  const KeyModifiers& held = taken_.modifiers ? *taken_.modifiers : keys.modifiers;
  io.KeyShift = held.shift;
  io.KeyCtrl = held.ctrl;
  io.KeyAlt = held.alt;
  io.KeySuper = false;
  // Held keys repeat at the system's pace, as repeats from SDL (see apply_key).
  io.KeyRepeatDelay = std::numeric_limits<float>::max();
  for (int b = 0; b < pointer_button_count; ++b) io.MouseDown[b] = buttons_down[b] || pressed_this_frame_[b];
  // A button clicked in the last frame and pressed again in this one: ImGui saw it down
  // both times, so it is told the press is new (the second click of a double-click).
  for (int b = 0; b < pointer_button_count; ++b)
    if (pressed_this_frame_[b] && io.MouseDownDuration[b] >= 0.0f) io.MouseDownDuration[b] = -1.0f;
  // A double-click is what the events' own count says, at any frame rate: the toolkit,
  // which would time it by frames, sees a second click as one however long the frames
  // between, and a first click never as one.
  const bool second_click = std::find(clicks_this_frame_.begin(), clicks_this_frame_.end(), 2) != clicks_this_frame_.end();
  io.MouseDoubleClickTime = second_click ? 1e30f : 0.0f;
  io.MouseDoubleClickMaxDist = second_click ? 1e30f : click_max_distance;
  io.MousePos = hover ? ImVec2(hover->x, hover->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseWheel = wheel_notches_.y;
  io.MouseWheelH = wheel_notches_.x;
  // What the toolkit cannot hold goes in as the focused field's stand-ins.
  if (!text_.empty()) io.AddInputCharactersUTF8(typed_for_focused_field(text_).c_str());
  // The smoothed scroll takes half of what is left each frame; Ctrl turns it into zoom.
  Vec2 step = pending_scroll_ * 0.5f;
  if (std::abs(pending_scroll_.x) < 1.0f) step.x = pending_scroll_.x;
  if (std::abs(pending_scroll_.y) < 1.0f) step.y = pending_scroll_.y;
  pending_scroll_ = pending_scroll_ - step;
  scroll = keys.modifiers.ctrl ? Vec2{} : step;
  fed_ = &io;
  leave_lone_field_on_tab();
}

}  // namespace zub::editor::ui
