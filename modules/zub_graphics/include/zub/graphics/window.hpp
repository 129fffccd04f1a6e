#pragma once
// A plain SDL2 window for the programs and tests that present to a screen.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/graphics/swapchain.hpp"

struct SDL_Window;
union SDL_Event;

namespace zub::graphics {

// An 8-bit RGBA picture for the window's icon.
struct WindowIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;
};

struct WindowOptions {
  std::string title;
  uint32_t width = 800;   // logical pixels
  uint32_t height = 600;
  uint32_t min_width = 0;
  uint32_t min_height = 0;
  bool resizable = true;
  bool decorated = true;
  // Asks for a see-through window; where no compositor runs (as under Xvfb) the
  // window stays opaque, since nothing would blend it with what lies behind.
  bool transparent = false;
  std::optional<WindowIcon> icon;
};

struct WindowDragStrip {
  float height = 0;
  float right_margin = 0;
};

class Window {
 public:
  static Result<Window> open(std::string_view title, uint32_t width, uint32_t height);
  static Result<Window> open(const WindowOptions& options);
  Window(Window&& other) noexcept;
  Window& operator=(Window&&) = delete;
  Window(const Window&) = delete;
  ~Window();

  WindowHandle handle() const;
  Extent inner_size() const;           // physical pixels
  Extent logical_size() const;         // logical pixels
  float scale_factor() const;          // physical pixels per logical pixel
  uint32_t id() const;                 // SDL's window id, which events carry
  bool transparent() const { return transparent_; }
  SDL_Window* sdl() const { return window_; }

  void set_title(std::string_view title);
  void set_minimum_size(uint32_t width, uint32_t height);
  void set_icon(const WindowIcon& icon);
  // Presses in the top strip of `height` logical pixels, outside the rightmost
  // `right_margin`, move the window; 0 turns the strip off.
  void set_drag_strip(float height, float right_margin);
  // Raw relative motion with the pointer hidden and held, for mouse look.
  bool set_relative_mouse(bool on);

 private:
  explicit Window(SDL_Window* window) : window_(window), strip_(std::make_unique<WindowDragStrip>()) {}
  SDL_Window* window_ = nullptr;
  bool transparent_ = false;
  // Read by SDL's hit-test callback; boxed so it keeps its address when the Window moves.
  std::unique_ptr<WindowDragStrip> strip_;
};

// True when a compositing manager owns the X screen, so window alpha shows.
bool compositor_running();

// SDL_InitSubSystem of video and the `also` flags, with X protocol errors (a request
// for a window that is gone) logged instead of ending the program, until video stops
// as well. Each call pairs with an SDL_QuitSubSystem of the same flags.
int start_video(std::uint32_t also = 0);

// Called once when the connection to the X server is lost (the server ended, the ssh
// forwarding dropped). It must not touch the display; the process then ends with
// status 1, as Xlib allows no return. Without one the loss is only logged first.
using DisplayLostHandler = void (*)();
void set_display_lost_handler(DisplayLostHandler handler);

// Like SDL_WaitEventTimeout, the next event of any window within `timeout_ms`; false
// when none came (or when only the display's own traffic did). On X11 it waits on the
// display of `window` itself and so sends no wake-up message to any window.
bool wait_for_event(const Window& window, SDL_Event& event, int timeout_ms);
// Takes in the window system's events and tells whether a close of `window` (its
// close button) or of the program (SDL_QUIT) waits among them; nothing is taken out.
bool close_waiting(const Window& window);

}  // namespace zub::graphics
