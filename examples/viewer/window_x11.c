/* The viewer's window on X11, through Xlib. The library draws into the window over a connection
   of its own; this file only owns the window and reads its events. */

#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "window.h"

struct ViewerWindow {
  Display* display;
  Window id;
  Atom delete_window; /* what the window manager sends when the user closes the window */
  int width, height;  /* the size last reported */
  bool destroyed;     /* by someone else, so that it is not destroyed again */
};

/* A signal only writes a byte here, which the event wait sees beside the X connection. */
static int stop_pipe[2] = {-1, -1};

static void on_stop_signal(int number) {
  (void)number;
  const int saved = errno;
  const char byte = 0;
  if (write(stop_pipe[1], &byte, 1) < 0) {
    /* The pipe is full, so a stop is already waiting to be read. */
  }
  errno = saved;
}

static int catch_stop_signals(void) {
  if (stop_pipe[0] < 0) {
    if (pipe(stop_pipe) != 0) return 0;
    for (int i = 0; i < 2; ++i) {
      fcntl(stop_pipe[i], F_SETFD, FD_CLOEXEC);
      fcntl(stop_pipe[i], F_SETFL, O_NONBLOCK);
    }
  }
  struct sigaction action = {0};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, NULL) == 0 && sigaction(SIGTERM, &action, NULL) == 0 &&
         sigaction(SIGHUP, &action, NULL) == 0;
}

ViewerWindow* viewer_window_open(const char* title, int width, int height, char* error,
                                 size_t error_size) {
  const char* name = getenv("DISPLAY");
  if (name == NULL || name[0] == '\0') {
    snprintf(error, error_size, "no X display to open the window on (DISPLAY is not set)");
    return NULL;
  }
  if (!catch_stop_signals()) {
    snprintf(error, error_size, "cannot catch the stop signals");
    return NULL;
  }
  ViewerWindow* window = calloc(1, sizeof *window);
  if (window == NULL) {
    snprintf(error, error_size, "out of memory");
    return NULL;
  }
  window->display = XOpenDisplay(name);
  if (window->display == NULL) {
    snprintf(error, error_size, "cannot open the X display \"%s\"", name);
    free(window);
    return NULL;
  }
  Display* display = window->display;
  const int screen = DefaultScreen(display);
  window->width = width;
  window->height = height;
  window->id = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, (unsigned)width,
                                   (unsigned)height, 0, BlackPixel(display, screen),
                                   BlackPixel(display, screen));
  XStoreName(display, window->id, title);
  XClassHint class_hint = {.res_name = "corvana-viewer", .res_class = "Corvana"};
  XSetClassHint(display, window->id, &class_hint);
  window->delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window->id, &window->delete_window, 1);
  XSelectInput(display, window->id, StructureNotifyMask);
  XMapWindow(display, window->id);
  /* The library looks the window up over its own connection, so it must exist there first. */
  XSync(display, False);
  return window;
}

intptr_t viewer_window_handle(const ViewerWindow* window) { return (intptr_t)window->id; }

ViewerEvent viewer_window_wait(ViewerWindow* window) {
  ViewerEvent event = {VIEWER_EVENT_RESIZED, window->width, window->height};
  for (;;) {
    while (XPending(window->display) > 0) {
      XEvent x;
      XNextEvent(window->display, &x);
      if (x.type == ConfigureNotify) {
        event.width = x.xconfigure.width;
        event.height = x.xconfigure.height;
      } else if (x.type == ClientMessage && (Atom)x.xclient.data.l[0] == window->delete_window) {
        event.kind = VIEWER_EVENT_CLOSED;
        return event;
      } else if (x.type == DestroyNotify) {
        window->destroyed = true;
        event.kind = VIEWER_EVENT_CLOSED;
        return event;
      }
    }
    if (event.width != window->width || event.height != window->height) {
      window->width = event.width;
      window->height = event.height;
      return event;
    }
    struct pollfd waits[2] = {{.fd = ConnectionNumber(window->display), .events = POLLIN},
                              {.fd = stop_pipe[0], .events = POLLIN}};
    if (poll(waits, 2, -1) < 0 && errno != EINTR) {
      event.kind = VIEWER_EVENT_STOPPED;
      return event;
    }
    if (waits[1].revents != 0) {
      char byte;
      while (read(stop_pipe[0], &byte, 1) > 0) {
      }
      event.kind = VIEWER_EVENT_STOPPED;
      return event;
    }
  }
}

void viewer_window_close(ViewerWindow* window) {
  if (!window->destroyed) XDestroyWindow(window->display, window->id);
  XCloseDisplay(window->display);
  free(window);
}
