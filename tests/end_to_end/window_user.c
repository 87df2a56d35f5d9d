/* Does to a window what its user would: resizes it, moves the pointer into it, or asks it to close
   as a window manager's close button does.
     window_user WINDOW resize WIDTH HEIGHT
     window_user WINDOW pointer X Y
     window_user WINDOW close */

#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL || argc < 3) {
    fprintf(stderr, "usage: window_user WINDOW resize WIDTH HEIGHT | pointer X Y | close\n");
    return 2;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  if (strcmp(argv[2], "resize") == 0 && argc == 5) {
    XResizeWindow(display, window, (unsigned)atoi(argv[3]), (unsigned)atoi(argv[4]));
  } else if (strcmp(argv[2], "pointer") == 0 && argc == 5) {
    XWarpPointer(display, None, window, 0, 0, 0, 0, atoi(argv[3]), atoi(argv[4]));
  } else if (strcmp(argv[2], "close") == 0) {
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSendEvent(display, window, False, NoEventMask, &event);
  } else {
    fprintf(stderr, "window_user: unknown action %s\n", argv[2]);
    return 2;
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
