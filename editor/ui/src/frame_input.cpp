#include "zub/editor/ui/frame_input.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "zub/editor/ui/key_names.hpp"

namespace zub::editor::ui {
namespace {

KeyModifiers sdl_modifiers(Uint16 mod) {
  KeyModifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.command = m.ctrl;  // Command is Ctrl off the Mac; Mac Command is never set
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
        key_scancode(e.key.keysym.scancode, pressed);  // still reaches ImGui's key array
        keys.modifiers = m;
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
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases that happen elsewhere never arrive; nothing stays held.
        keys.keys_down.clear();
        scancodes_down_.fill(false);
        keys.modifiers = {};
        buttons_down.fill(false);
        presses_.fill(std::nullopt);
        press_origin.reset();
      }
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
  }
}

void FrameInput::pointer_moved(Vec2 pos) {
  hover = pos;
  pointer_events.push_back({PointerEvent::Kind::moved, 0, pos, std::nullopt});
}

void FrameInput::pointer_left() { hover.reset(); }

void FrameInput::pointer_pressed(int button, Vec2 pos, int clicks, double time) {
  if (button < 0 || button >= pointer_button_count) return;
  hover = pos;
  pointer_events.push_back({PointerEvent::Kind::pressed, button, pos, std::nullopt});
  if (!std::any_of(buttons_down.begin(), buttons_down.end(), [](bool b) { return b; })) press_origin = pos;
  buttons_down[button] = true;
  pressed_this_frame_[button] = true;
  presses_[button] = Press{pos, time, std::clamp(clicks, 1, 3)};
}

void FrameInput::pointer_released(int button, Vec2 pos, double time) {
  if (button < 0 || button >= pointer_button_count) return;
  hover = pos;
  PointerEvent ev{PointerEvent::Kind::released, button, pos, std::nullopt};
  if (const auto& press = presses_[button]) {
    bool near = length(pos - press->pos) <= click_max_distance;
    bool quick = time - press->time <= click_max_seconds;
    if (near && quick) ev.click = Click{pos, press->clicks, keys.modifiers};
  }
  presses_[button].reset();
  buttons_down[button] = false;
  pointer_events.push_back(ev);
  if (!std::any_of(buttons_down.begin(), buttons_down.end(), [](bool b) { return b; })) press_origin.reset();
}

void FrameInput::wheel(float notches_x, float notches_y) {
  wheel_notches_.x += notches_x;
  wheel_notches_.y += notches_y;
  pending_scroll_.x += notches_x * points_per_notch;
  pending_scroll_.y += notches_y * points_per_notch;
}

void FrameInput::text(std::string_view utf8) { text_ += utf8; }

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
  for (const Mask& m : masks_) io.KeysDown[m.scancode] = false;  // taken before the feed
  io.KeyShift = keys.modifiers.shift;
  io.KeyCtrl = keys.modifiers.ctrl;
  io.KeyAlt = keys.modifiers.alt;
  io.KeySuper = false;
  for (int b = 0; b < pointer_button_count; ++b) io.MouseDown[b] = buttons_down[b] || pressed_this_frame_[b];
  io.MousePos = hover ? ImVec2(hover->x, hover->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseWheel = wheel_notches_.y;
  io.MouseWheelH = wheel_notches_.x;
  if (!text_.empty()) io.AddInputCharactersUTF8(text_.c_str());
  // The smoothed scroll takes half of what is left each frame; Ctrl turns it into zoom.
  Vec2 step = pending_scroll_ * 0.5f;
  if (std::abs(pending_scroll_.x) < 1.0f) step.x = pending_scroll_.x;
  if (std::abs(pending_scroll_.y) < 1.0f) step.y = pending_scroll_.y;
  pending_scroll_ = pending_scroll_ - step;
  scroll = keys.modifiers.ctrl ? Vec2{} : step;
  fed_ = &io;
}

}  // namespace zub::editor::ui
