// SPDX-License-Identifier: MIT
// Presses a button of a running window and says how long it took until a message box of that program
// was shown: the time a user waits from the click on "Start" to "DONE!".
//
//   window_times WINDOW X Y [TITLE]
//
// WINDOW is the main window's id (as xdotool prints it), X and Y the place of the button in it. The
// pointer is moved there, then the time starts and the button is pressed and released through the
// XTest extension; the time stops when the X server reports the mapping of a window titled TITLE
// ("Tarnwick" by default) other than WINDOW: the box itself, or, under a window manager, the frame
// that holds it. Prints the seconds on standard output. Exit status 1 when no box came within 10
// minutes or the display cannot be used.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Errors about windows that went away between an event and the look at them are expected.
int IgnoreErrors(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }

bool Titled(Display* display, Window w, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, w, &name) == 0 || name == nullptr) return false;
  const bool same = std::strcmp(name, title) == 0;
  XFree(name);
  return same;
}

// Whether `w` or a window inside it (a window manager's frame holds the box a few levels down) is
// titled `title` and is not `main`.
bool HoldsBox(Display* display, Window w, Window main, const char* title, int depth) {
  if (w == main) return false;
  if (Titled(display, w, title)) return true;
  if (depth == 0) return false;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned int k = 0; k < count && !found; ++k) {
    found = HoldsBox(display, children[k], main, title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: window_times WINDOW X Y [TITLE]\n");
    return 2;
  }
  const Window main = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const char* title = argc == 5 ? argv[4] : "Tarnwick";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_times: cannot open the display\n");
    return 1;
  }
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (XTestQueryExtension(display, &event, &error, &major, &minor) == 0) {
    std::fprintf(stderr, "window_times: the X server has no XTest extension\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(display);
  // Every window mapped at the top level from now on is reported (under a window manager, its frame).
  XSelectInput(display, root, SubstructureNotifyMask);
  XWarpPointer(display, None, main, 0, 0, 0, 0, x, y);
  XSync(display, False);

  const double start = Now();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);

  const double deadline = start + 600.0;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      const double seen = Now() - start;
      if (e.type == MapNotify && HoldsBox(display, e.xmap.window, main, title, 3)) {
        std::printf("%.6f\n", seen);
        XCloseDisplay(display);
        return 0;
      }
    }
    const double left = deadline - Now();
    if (left <= 0) break;
    poll(&fd, 1, static_cast<int>(left * 1000.0) + 1);
  }
  std::fprintf(stderr, "window_times: no message box came\n");
  XCloseDisplay(display);
  return 1;
}
