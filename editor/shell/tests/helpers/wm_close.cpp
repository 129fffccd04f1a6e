// Asks a window to close as a window manager does: a WM_DELETE_WINDOW message of the
// WM_PROTOCOLS kind, sent to the window. "wm_close <window id>"; exit 0 once sent.
// "wm_close --ask-window-manager <window id>" asks the running window manager to
// close it instead (_NET_CLOSE_WINDOW to the root window), which then sends its own.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const bool through_manager = argc == 3 && std::strcmp(argv[1], "--ask-window-manager") == 0;
  if (argc != 2 && !through_manager) {
    std::fprintf(stderr, "usage: wm_close [--ask-window-manager] <window id>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "wm_close: no display\n");
    return 1;
  }
  const Window window = static_cast<Window>(std::strtoul(argv[argc - 1], nullptr, 0));
  XEvent event{};
  if (through_manager) {
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2;  // from a pager or taskbar: the user's own request
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
  }
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
