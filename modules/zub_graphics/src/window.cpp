#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>

#include <string>

#include "zub/graphics/window.hpp"

namespace zub::graphics {

Result<Window> Window::open(std::string_view title, uint32_t width, uint32_t height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("opening a window: {}", SDL_GetError());
  std::string name(title);
  SDL_Window* window = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        static_cast<int>(width), static_cast<int>(height),
                                        SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
  if (!window) {
    std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("opening a window: {}", error);
  }
  return Window(window);
}

Window::Window(Window&& other) noexcept : window_(other.window_) { other.window_ = nullptr; }

Window::~Window() {
  if (!window_) return;
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowHandle Window::handle() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  WindowHandle handle;
  if (!SDL_GetWindowWMInfo(window_, &info)) return handle;
  if (info.subsystem == SDL_SYSWM_X11) {
    handle.kind = DisplayKind::Xlib;
    handle.display = info.info.x11.display;
    handle.window = static_cast<uint64_t>(info.info.x11.window);
  }
  return handle;
}

Extent Window::inner_size() const {
  int w = 0, h = 0;
  SDL_Vulkan_GetDrawableSize(window_, &w, &h);
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

}  // namespace zub::graphics
