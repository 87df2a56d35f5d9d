/*
 * corvana-viewer: shows one camera stream in a window of its own, through Corvana's three calls.
 *
 *   corvana-viewer [--ptz] rtsp://[USER[:PASSWORD]@]HOST[:PORT]/PATH
 *
 * It draws the stream's address and the window's size in the corners and a centre mark as its
 * overlay; --ptz turns on PTZ mode, whose arrows follow the pointer. It ends with 0 when the
 * window is closed or the program is told to stop, with 2 for bad arguments and 1 when the
 * display cannot be started, each failure told in one line on stderr.
 */

#include <corvana/corvana.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "window.h"

#define PROGRAM "corvana-viewer"

enum { DEFAULT_RTSP_PORT = 554, WINDOW_WIDTH = 960, WINDOW_HEIGHT = 540 };

/* Corner indices of CRVA_CMD_SET_CORNER_TEXT for channel 0, the one the display shows. */
enum { CORNER_TOP_LEFT = 0, CORNER_TOP_RIGHT = 1, CORNER_BOTTOM_RIGHT = 3 };

typedef struct Options {
  ConnectInfo camera;
  bool ptz;
} Options;

/* ------------------------------------------------------------------------------------------ */
/* The stream's URL */

/* prefix is in lower case. */
static bool starts_with_ignoring_case(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    const bool upper = *text >= 'A' && *text <= 'Z';
    if ((upper ? *text - 'A' + 'a' : *text) != *prefix) return false;
  }
  return true;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Copies text[0, length) into a field of size bytes, undoing %XX escapes when asked. */
static bool copy_field(char* field, size_t size, const char* text, size_t length, bool unescape,
                       const char* what, const char** error) {
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (unescape && c == '%') {
      const int high = i + 2 < length ? hex_value(text[i + 1]) : -1;
      const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
      if (low < 0 || (high == 0 && low == 0)) {
        *error = "the URL has a bad %-escape";
        return false;
      }
      c = (char)(high * 16 + low);
      i += 2;
    }
    if (out + 1 >= size) {
      *error = what;
      return false;
    }
    field[out++] = c;
  }
  field[out] = '\0';
  return true;
}

/* Reads rtsp://[user[:password]@]host[:port]/path into the connection record. */
static bool parse_rtsp_url(const char* url, ConnectInfo* info, const char** error) {
  static const char scheme[] = "rtsp://";
  memset(info, 0, sizeof *info);
  if (!starts_with_ignoring_case(url, scheme)) {
    *error = "the stream must be an rtsp:// URL";
    return false;
  }
  for (const char* c = url; *c != '\0'; ++c) {
    if ((unsigned char)*c <= ' ' || *c == 0x7F) {
      *error = "the URL has a space or a control character";
      return false;
    }
  }
  const char* authority = url + sizeof scheme - 1;
  const char* slash = strchr(authority, '/');
  const char* end = slash != NULL ? slash : authority + strlen(authority);

  const char* at = NULL;
  for (const char* c = authority; c < end; ++c) {
    if (*c == '@') at = c;
  }
  const char* host = authority;
  if (at != NULL) {
    const char* colon = memchr(authority, ':', (size_t)(at - authority));
    const char* user_end = colon != NULL ? colon : at;
    if (!copy_field(info->user, sizeof info->user, authority, (size_t)(user_end - authority), true,
                    "the URL's user name is too long", error)) {
      return false;
    }
    if (colon != NULL &&
        !copy_field(info->password, sizeof info->password, colon + 1, (size_t)(at - colon - 1),
                    true, "the URL's password is too long", error)) {
      return false;
    }
    host = at + 1;
  }

  /* An IPv6 address stands in brackets, so that its colons are not taken for the port's. */
  const char* host_end;
  const char* port = NULL;
  if (*host == '[') {
    const char* close = memchr(host, ']', (size_t)(end - host));
    if (close == NULL || (close + 1 != end && close[1] != ':')) {
      *error = "the URL's IPv6 address lacks its closing bracket";
      return false;
    }
    host_end = close;
    ++host;
    if (close + 1 != end) port = close + 2;
  } else {
    host_end = memchr(host, ':', (size_t)(end - host));
    if (host_end != NULL) {
      port = host_end + 1;
    } else {
      host_end = end;
    }
  }
  if (host_end == host) {
    *error = "the URL names no host";
    return false;
  }
  if (!copy_field(info->host, sizeof info->host, host, (size_t)(host_end - host), false,
                  "the URL's host name is too long", error)) {
    return false;
  }

  info->port = DEFAULT_RTSP_PORT;
  if (port != NULL) {
    unsigned long value = 0;
    const char* digit = port;
    for (; digit < end && *digit >= '0' && *digit <= '9' && value <= 65535; ++digit) {
      value = value * 10 + (unsigned long)(*digit - '0');
    }
    if (digit == port || digit != end || value == 0 || value > 65535) {
      *error = "the URL's port must be a number from 1 to 65535";
      return false;
    }
    info->port = (uint32_t)value;
  }

  const char* path = slash != NULL ? slash + 1 : end;
  if (!copy_field(info->path, sizeof info->path, path, strlen(path), false,
                  "the URL's path is too long", error)) {
    return false;
  }
  /* The stream is known by its address alone, so its name carries no password. */
  const bool ipv6 = strchr(info->host, ':') != NULL;
  snprintf(info->url, sizeof info->url, ipv6 ? "rtsp://[%s]:%u/%s" : "rtsp://%s:%u/%s", info->host,
           (unsigned)info->port, info->path);
  return true;
}

static bool parse_arguments(int argc, char** argv, Options* options) {
  const char* url = NULL;
  options->ptz = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--ptz") == 0) {
      options->ptz = true;
    } else if (url == NULL && argv[i][0] != '-') {
      url = argv[i];
    } else {
      url = NULL;
      break;
    }
  }
  if (url == NULL) {
    fprintf(stderr, "usage: " PROGRAM " [--ptz] rtsp://[USER[:PASSWORD]@]HOST[:PORT]/PATH\n");
    return false;
  }
  const char* error = NULL;
  if (!parse_rtsp_url(url, &options->camera, &error)) {
    fprintf(stderr, PROGRAM ": %s\n", error);
    return false;
  }
  return true;
}

/* ------------------------------------------------------------------------------------------ */
/* The display */

/* A centre mark in translucent white: four short arms around an open middle. */
static int draw_centre_mark(int channel, const CRVA_Bitmap* canvas, const CRVA_Rect* rect,
                            void* context) {
  (void)channel, (void)rect, (void)context;
  static const uint32_t colour = 0xB0B0B0B0; /* white at 69% alpha, premultiplied */
  const int width = canvas->bmWidth, height = canvas->bmHeight;
  const int arm = (width < height ? width : height) / 16;
  const int gap = arm / 3, thickness = 2;
  if (arm < 3) return 0;
  const int cx = width / 2, cy = height / 2;
  uint8_t* const rows = canvas->bmBits;
  for (int offset = gap; offset < arm; ++offset) {
    for (int across = -thickness / 2; across < thickness - thickness / 2; ++across) {
      const int points[4][2] = {{cx - offset, cy + across},
                                {cx + offset, cy + across},
                                {cx + across, cy - offset},
                                {cx + across, cy + offset}};
      for (int i = 0; i < 4; ++i) {
        uint32_t* const row =
            (uint32_t*)(rows + (size_t)points[i][1] * (size_t)canvas->bmWidthBytes);
        row[points[i][0]] = colour;
      }
    }
  }
  return 1;
}

static void set_corner_text(CRVA_HANDLE display, int corner, const char* text) {
  CRVA_Command(display, CRVA_CMD_SET_CORNER_TEXT | CRVA_CMD_NARROW, (intptr_t)text, corner, 0, 0);
}

static void show_size(CRVA_HANDLE display, int width, int height) {
  char text[32];
  snprintf(text, sizeof text, "%dx%d", width, height);
  set_corner_text(display, CORNER_BOTTOM_RIGHT, text);
}

/* Starts the display in the window and connects it; on failure says why and returns false. */
static bool start_display(CRVA_HANDLE display, ViewerWindow* window, const Options* options) {
  if (CRVA_Command(display, CRVA_CMD_START, viewer_window_handle(window), 0, 0, 0) == 0) {
    fprintf(stderr, PROGRAM ": cannot draw into the window: no renderer for it\n");
    return false;
  }
  set_corner_text(display, CORNER_TOP_LEFT, options->camera.url);
  set_corner_text(display, CORNER_TOP_RIGHT, options->ptz ? "PTZ" : "");
  show_size(display, WINDOW_WIDTH, WINDOW_HEIGHT);
  CRVA_Command(display, CRVA_CMD_SET_PTZ_MODE, options->ptz, 0, 0, 0);
  CRVA_Command(display, CRVA_CMD_SET_OVERLAY_CALLBACK, (intptr_t)draw_centre_mark, 0, 0, 0);
  if (CRVA_Command(display, CRVA_CMD_ENABLE, 1, 0, 0, 0) == 0) {
    fprintf(stderr, PROGRAM ": cannot turn the display's channel on\n");
    return false;
  }
  CRVA_Command(display, CRVA_CMD_SET_CONNECTING, 0, 0, 0, 0);
  if (CRVA_Command(display, CRVA_CMD_CONNECT, (intptr_t)&options->camera, 0, 0, 0) == 0) {
    fprintf(stderr, PROGRAM ": cannot start connecting to %s\n", options->camera.url);
    return false;
  }
  return true;
}

/* Follows the window until it is closed or the program is stopped. */
static void follow_window(CRVA_HANDLE display, ViewerWindow* window) {
  for (;;) {
    const ViewerEvent event = viewer_window_wait(window);
    if (event.kind != VIEWER_EVENT_RESIZED) return;
    show_size(display, event.width, event.height);
    CRVA_Command(display, CRVA_CMD_RESIZE, 0, 0, 0, 0);
  }
}

int main(int argc, char** argv) {
  Options options;
  if (!parse_arguments(argc, argv, &options)) return 2;

  char title[sizeof options.camera.url + 16];
  snprintf(title, sizeof title, "Corvana - %s", options.camera.url);
  char error[256];
  ViewerWindow* window =
      viewer_window_open(title, WINDOW_WIDTH, WINDOW_HEIGHT, error, sizeof error);
  if (window == NULL) {
    fprintf(stderr, PROGRAM ": %s\n", error);
    return 1;
  }
  int status = 1;
  CRVA_HANDLE display = CRVA_Create();
  if (display == NULL) {
    fprintf(stderr, PROGRAM ": cannot create a display\n");
  } else {
    if (start_display(display, window, &options)) {
      follow_window(display, window);
      status = 0;
    }
    CRVA_Command(display, CRVA_CMD_DISCONNECT, 0, 0, 0, 0);
    CRVA_Delete(display);
  }
  /* The display draws into the window until it is deleted, so the window goes last. */
  viewer_window_close(window);
  return status;
}
