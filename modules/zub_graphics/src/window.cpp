#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "zub/core/log.hpp"
#include "zub/graphics/window.hpp"

namespace zub::graphics {

namespace {

SDL_HitTestResult drag_strip_test(SDL_Window* window, const SDL_Point* point, void* data) {
  const auto* strip = static_cast<const WindowDragStrip*>(data);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (strip->height > 0 && float(point->y) <= strip->height &&
      float(point->x) < std::max(0.0f, float(w) - strip->right_margin))
    return SDL_HITTEST_DRAGGABLE;
  return SDL_HITTEST_NORMAL;
}

// Xlib's own handler ends the process on any protocol error, such as a request for a
// window the window manager has just closed; the program, and the user's unsaved work,
// outlive that error: it is logged and the request is dropped.
int log_x_error(Display* display, XErrorEvent* event) {
  char text[256] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  zub::log::get("zub_graphics")
      ->warn("X error ignored: {} (request {}.{}, resource 0x{:x})", text, int(event->request_code),
             int(event->minor_code), event->resourceid);
  return 0;
}

std::atomic<DisplayLostHandler> display_lost_handler{nullptr};

// Xlib calls this when the connection is gone and ends the process after it; the
// handler gets its chance to keep the user's work first, and the status says the run
// did not end as asked.
int display_lost(Display*) {
  zub::log::get("zub_graphics")->error("lost the connection to the X server");
  if (DisplayLostHandler handler = display_lost_handler.exchange(nullptr)) handler();
  zub::log::end_process(1);
}

}  // namespace

void set_display_lost_handler(DisplayLostHandler handler) { display_lost_handler = handler; }

int start_video(std::uint32_t also) {
  // Before SDL's video starts: its X11 driver keeps the handler it finds, calls it from
  // its own and puts it back when video stops, before it closes its connections and
  // takes the errors still pending there. Put in later, ours would be gone by then and
  // such an error would end the program after all.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) XSetErrorHandler(log_x_error);
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO | also);
  // After SDL's start, so that its own choice does not replace it.
  XSetIOErrorHandler(display_lost);
  return started;
}

bool wait_for_event(const Window& window, SDL_Event& event, int timeout_ms) {
  if (SDL_PollEvent(&event)) return true;
  const WindowHandle handle = window.handle();
  if (handle.kind != DisplayKind::Xlib || !handle.display) return SDL_WaitEventTimeout(&event, timeout_ms) != 0;
  // SDL's own wait wakes itself with a message to its newest window over a second
  // connection; the server may take a request on the first one before it, so a window
  // destroyed just after (a dialog the window manager closed) makes that message a
  // BadWindow error. Waiting here on the display's connection sends nothing.
  auto* display = static_cast<Display*>(handle.display);
  XFlush(display);
  if (XEventsQueued(display, QueuedAfterReading) == 0) {
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, std::max(timeout_ms, 0));  // a signal ends it too: SDL makes it SDL_QUIT
  }
  return SDL_PollEvent(&event) != 0;
}

bool close_waiting(const Window& window) {
  SDL_PumpEvents();
  SDL_Event events[64];
  if (SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == window.id()) return true;
  return false;
}

bool compositor_running() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  Atom atom = XInternAtom(display, name.c_str(), False);
  bool owned = XGetSelectionOwner(display, atom) != 0;
  XCloseDisplay(display);
  return owned;
}

Result<Window> Window::open(std::string_view title, uint32_t width, uint32_t height) {
  WindowOptions options;
  options.title = std::string(title);
  options.width = width;
  options.height = height;
  return open(options);
}

Result<Window> Window::open(const WindowOptions& o) {
  if (start_video() != 0) return fail("opening a window: {}", SDL_GetError());
  uint32_t flags = SDL_WINDOW_VULKAN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!o.decorated) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        static_cast<int>(o.width), static_cast<int>(o.height), flags);
  if (!window) {
    std::string error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("opening a window: {}", error);
  }
  Window out(window);
  out.transparent_ = o.transparent && compositor_running();
  if (o.min_width || o.min_height) out.set_minimum_size(o.min_width, o.min_height);
  if (o.icon) out.set_icon(*o.icon);
  return out;
}

Window::Window(Window&& other) noexcept
    : window_(other.window_), transparent_(other.transparent_), strip_(std::move(other.strip_)) {
  other.window_ = nullptr;
}

Window::~Window() {
  if (window_) {
    SDL_SetWindowHitTest(window_, nullptr, nullptr);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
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

Extent Window::logical_size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
}

float Window::scale_factor() const {
  Extent physical = inner_size(), logical = logical_size();
  if (logical.width == 0) return 1.0f;
  return std::max(float(physical.width) / float(logical.width), 0.1f);
}

uint32_t Window::id() const { return SDL_GetWindowID(window_); }

void Window::set_title(std::string_view title) {
  std::string text(title);
  SDL_SetWindowTitle(window_, text.c_str());
}

void Window::set_minimum_size(uint32_t width, uint32_t height) {
  SDL_SetWindowMinimumSize(window_, static_cast<int>(width), static_cast<int>(height));
}

void Window::set_icon(const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < size_t{icon.width} * icon.height * 4) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()),
                                                            static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                            32, static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void Window::set_drag_strip(float height, float right_margin) {
  strip_->height = height;
  strip_->right_margin = right_margin;
  SDL_SetWindowHitTest(window_, height > 0 ? drag_strip_test : nullptr, strip_.get());
}

bool Window::set_relative_mouse(bool on) { return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0; }

}  // namespace zub::graphics
