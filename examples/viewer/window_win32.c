/* The viewer's window on Windows, through the Win32 window manager. The library draws into the
   window with Direct3D; this file only owns the window and pumps its messages. */

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "window.h"

#define WINDOW_CLASS "CorvanaViewer"

/* Posted to the viewer's thread when the console asks the program to stop. */
enum { STOP_MESSAGE = WM_APP + 1 };

/* How long a closing console waits for the viewer to delete its display before the system ends
   the process; the system allows about five seconds. */
enum { CLOSE_WAIT_MS = 4000 };

struct ViewerWindow {
  HWND id;
  int width, height;         /* the size last reported */
  int new_width, new_height; /* the size of the latest WM_SIZE */
  bool close_asked; /* the user closed the window; it is destroyed by viewer_window_close */
  bool destroyed;   /* by someone else, so that it is not destroyed again */
};

/* Set once by viewer_window_open, read by the console's handler thread. */
static DWORD viewer_thread;
static HANDLE window_closed; /* set when the window and so the display are gone */

static BOOL WINAPI on_console_stop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: PostThreadMessageA(viewer_thread, STOP_MESSAGE, 0, 0); return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      /* The process ends when this returns, so it waits for the display to be deleted first. */
      PostThreadMessageA(viewer_thread, STOP_MESSAGE, 0, 0);
      WaitForSingleObject(window_closed, CLOSE_WAIT_MS);
      return TRUE;
    default: return FALSE;
  }
}

static LRESULT CALLBACK window_procedure(HWND id, UINT message, WPARAM wparam, LPARAM lparam) {
  ViewerWindow* window = (ViewerWindow*)GetWindowLongPtrA(id, GWLP_USERDATA);
  if (message == WM_NCCREATE) {
    const CREATESTRUCTA* create = (const CREATESTRUCTA*)lparam;
    SetWindowLongPtrA(id, GWLP_USERDATA, (LONG_PTR)create->lpCreateParams);
  } else if (window != NULL) {
    switch (message) {
      case WM_SIZE:
        /* A minimised window keeps the picture it had; the library has nothing to fit to 0x0. */
        if (wparam != SIZE_MINIMIZED) {
          window->new_width = LOWORD(lparam);
          window->new_height = HIWORD(lparam);
        }
        return 0;
      case WM_ERASEBKGND:
        return 1; /* the library paints the whole client area; an erase would only flicker */
      case WM_CLOSE: window->close_asked = true; return 0;
      case WM_DESTROY: window->destroyed = true; return 0;
      default: break;
    }
  }
  return DefWindowProcA(id, message, wparam, lparam);
}

ViewerWindow* viewer_window_open(const char* title, int width, int height, char* error,
                                 size_t error_size) {
  const HINSTANCE instance = GetModuleHandleA(NULL);
  viewer_thread = GetCurrentThreadId();
  /* A thread has a message queue only once it asks for messages, and a stop posted to it before
     then would be lost. */
  MSG message;
  PeekMessageA(&message, NULL, WM_USER, WM_USER, PM_NOREMOVE);
  if (window_closed == NULL) window_closed = CreateEventA(NULL, TRUE, FALSE, NULL);
  if (window_closed == NULL || !SetConsoleCtrlHandler(on_console_stop, TRUE)) {
    snprintf(error, error_size, "cannot catch the console's stop events");
    return NULL;
  }
  WNDCLASSEXA window_class = {.cbSize = sizeof window_class,
                              .lpfnWndProc = window_procedure,
                              .hInstance = instance,
                              .hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW),
                              .lpszClassName = WINDOW_CLASS};
  if (RegisterClassExA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    snprintf(error, error_size, "cannot register the window class (error %lu)", GetLastError());
    return NULL;
  }
  ViewerWindow* window = calloc(1, sizeof *window);
  if (window == NULL) {
    snprintf(error, error_size, "out of memory");
    return NULL;
  }
  window->width = window->new_width = width;
  window->height = window->new_height = height;

  /* The window is made large enough for a client area of the size asked for. */
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame = {0, 0, width, height};
  AdjustWindowRect(&frame, style, FALSE);
  window->id = CreateWindowExA(0, WINDOW_CLASS, title, style, CW_USEDEFAULT, CW_USEDEFAULT,
                               frame.right - frame.left, frame.bottom - frame.top, NULL, NULL,
                               instance, window);
  if (window->id == NULL) {
    snprintf(error, error_size, "cannot create the window (error %lu)", GetLastError());
    free(window);
    return NULL;
  }
  ShowWindow(window->id, SW_SHOWNORMAL);
  UpdateWindow(window->id);
  return window;
}

intptr_t viewer_window_handle(const ViewerWindow* window) { return (intptr_t)window->id; }

ViewerEvent viewer_window_wait(ViewerWindow* window) {
  ViewerEvent event = {VIEWER_EVENT_RESIZED, window->width, window->height};
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
      if (message.message == STOP_MESSAGE || message.message == WM_QUIT) {
        event.kind = VIEWER_EVENT_STOPPED;
        return event;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      if (window->close_asked || window->destroyed) {
        event.kind = VIEWER_EVENT_CLOSED;
        return event;
      }
    }
    if (window->new_width != window->width || window->new_height != window->height) {
      window->width = event.width = window->new_width;
      window->height = event.height = window->new_height;
      return event;
    }
    if (!WaitMessage()) {
      event.kind = VIEWER_EVENT_STOPPED;
      return event;
    }
  }
}

void viewer_window_close(ViewerWindow* window) {
  if (!window->destroyed) DestroyWindow(window->id);
  free(window);
  SetEvent(window_closed);
}
