#pragma once
// A plain SDL2 window for the programs and tests that present to a screen.

#include <cstdint>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/graphics/swapchain.hpp"

struct SDL_Window;

namespace zub::graphics {

class Window {
 public:
  static Result<Window> open(std::string_view title, uint32_t width, uint32_t height);
  Window(Window&& other) noexcept;
  Window& operator=(Window&&) = delete;
  Window(const Window&) = delete;
  ~Window();

  WindowHandle handle() const;
  Extent inner_size() const;
  SDL_Window* sdl() const { return window_; }

 private:
  explicit Window(SDL_Window* window) : window_(window) {}
  SDL_Window* window_ = nullptr;
};

}  // namespace zub::graphics
