/*
 * The viewer's window: the one part of the viewer that each window system writes for itself.
 * A window is opened, handed to the library by its native handle, and then waited on until the
 * user resizes it, closes it, or asks the whole program to stop (Ctrl+C, a termination signal).
 * All of it is called from the viewer's one thread.
 */

#ifndef CORVANA_VIEWER_WINDOW_H
#define CORVANA_VIEWER_WINDOW_H

#include <stddef.h>
#include <stdint.h>

typedef struct ViewerWindow ViewerWindow;

typedef enum ViewerEventKind {
  VIEWER_EVENT_RESIZED, /* the client area has a new size */
  VIEWER_EVENT_CLOSED,  /* the user closed the window */
  VIEWER_EVENT_STOPPED  /* the program was asked to stop from outside */
} ViewerEventKind;

typedef struct ViewerEvent {
  ViewerEventKind kind;
  int width, height; /* the client area's size, for VIEWER_EVENT_RESIZED */
} ViewerEvent;

/* Opens and shows a window with a client area of width x height pixels. Returns null, with a
   one-line reason in error, when there is no window system to open it on. */
ViewerWindow* viewer_window_open(const char* title, int width, int height, char* error,
                                 size_t error_size);

/* The handle that CRVA_CMD_START takes for this window. */
intptr_t viewer_window_handle(const ViewerWindow* window);

/* Blocks until the next event. Resizes that arrive together are reported once, with the last
   size. */
ViewerEvent viewer_window_wait(ViewerWindow* window);

/* Closes the window; only after the display drawing into it has been deleted. */
void viewer_window_close(ViewerWindow* window);

#endif
