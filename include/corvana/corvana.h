/*
 * Corvana: live network-camera video in a window that the host owns.
 *
 * A host creates one display per window with CRVA_Create, drives it with the numbered commands
 * of CRVA_Command and destroys it with CRVA_Delete. The display connects to one camera over
 * RTSP, decodes its H.264, H.265, JPEG or MPEG-4 video and draws it, with corner texts, a status
 * text, PTZ arrows and the host's own overlay, into the window given to CRVA_CMD_START.
 *
 * The usual order for one display:
 *
 *   CRVA_HANDLE display = CRVA_Create();
 *   CRVA_Command(display, CRVA_CMD_START, (intptr_t)window, 0, 0, 0);
 *   CRVA_Command(display, CRVA_CMD_ENABLE, 1, 0, 0, 0);
 *   CRVA_Command(display, CRVA_CMD_SET_CONNECTING, 0, 0, 0, 0);
 *   CRVA_Command(display, CRVA_CMD_CONNECT, (intptr_t)&info, 0, 0, 0);
 *   ...  CRVA_CMD_RESIZE whenever the window's size changes  ...
 *   CRVA_Command(display, CRVA_CMD_DISCONNECT, 0, 0, 0, 0);
 *   CRVA_Delete(display);
 *
 * Threads. Every call runs entirely on the thread that makes it; the library takes no lock of its
 * own around a call. Commands that change what is shown draw the window on that thread, while the
 * display's own thread draws each new picture. One display is meant to be driven from one host
 * thread; several displays may exist at once. No call raises an exception, exits the process or
 * writes to its standard streams.
 *
 * Window. On Windows the window is an HWND. On Linux it is an X11 window id on the X server that
 * the DISPLAY environment variable names; the library opens a connection of its own, so a window
 * that vanishes under a playing display makes drawing fail quietly, never the host.
 *
 * Text. Under the low codes the three string commands take NUL-terminated UTF-16 text (wchar_t on
 * Windows, 16-bit units elsewhere). Under the high codes (low code | CRVA_CMD_NARROW) they take
 * NUL-terminated 8-bit text in the system code page, which is UTF-8 on Linux. A null string is
 * taken as empty. Every other argument means the same under both codes.
 */

#ifndef CORVANA_CORVANA_H
#define CORVANA_CORVANA_H

#include <stdint.h>

#ifdef _WIN32
#ifdef CORVANA_BUILDING_LIBRARY
#define CRVA_API __declspec(dllexport)
#else
#define CRVA_API __declspec(dllimport)
#endif
#else
#define CRVA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A display, opaque to the host, valid from CRVA_Create to CRVA_Delete. */
typedef struct CRVA_Display* CRVA_HANDLE;

/*
 * The command codes. Each command has a low code, 1 to 11, and a high code, the low code with
 * CRVA_CMD_NARROW added; both perform the same operation. They differ only in the text of the
 * three string commands (see Text above). Any other code returns 1 and does nothing.
 *
 * Arguments: arg1 and arg2 are pointer-sized; arg2 is read as a 32-bit integer except by
 * CRVA_CMD_SET_OVERLAY_CALLBACK. Arguments a command does not name are ignored.
 */
enum CRVA_CMD {
  /* arg1: the window. Creates the renderer for the window, its fonts and the built-in layouts,
     starts the display thread and draws the window once. Returns 0 when no renderer can be made
     for the window, else 1. A second START on a display replaces its renderer. */
  CRVA_CMD_START = 1,
  /* arg1: non-zero turns the display's channel on, 0 turns it off (its picture and status go).
     Draws the window. PTZ mode takes effect in a channel turned on after it was set. Returns 1,
     or 0 when the channel cannot be switched. */
  CRVA_CMD_ENABLE = 2,
  /* Hides the picture and shows "Connecting" until the next picture arrives. Draws the window.
     Returns 1. */
  CRVA_CMD_SET_CONNECTING = 3,
  /* arg1: a pointer to a ConnectInfo, read during the call only. Starts connecting to the
     camera. Returns 1 when the connection was set going, 0 for a null pointer or when a
     connection under the same stream key is already open (disconnect it first). The outcome of
     the camera session is not reported: a camera that cannot be reached keeps being retried,
     every 5 seconds, until CRVA_CMD_DISCONNECT. */
  CRVA_CMD_CONNECT = 4,
  /* Closes the connection and waits up to about one second for the pictures already decoded to
     be shown. Returns 1. */
  CRVA_CMD_DISCONNECT = 5,
  /* arg1: the path of a PNG, JPEG or BMP file (string), shown in place of the picture while
     there is no video. Draws the window. Returns 1; does nothing before a successful START. */
  CRVA_CMD_SET_NO_VIDEO_IMAGE = 6,
  /* arg1: the text (string); arg2: 4 x channel + corner, where the corner is 0 top-left,
     1 top-right, 2 bottom-left, 3 bottom-right; the display shows channel 0, so 0 to 3. Shown
     from the next drawing of the window. An index outside 0 to 399 changes nothing. Returns 1.
     On Windows, an 8-bit text pointer below 0x10000 names a string resource of the library. */
  CRVA_CMD_SET_CORNER_TEXT = 7,
  /* arg1: the font's face name (string); arg2: its size, held to 5 to 100: with Direct3D 11 in
     units of 0.625 point (5/6 of a pixel at 96 dots per inch), with Direct3D 9 the height of
     the font's character cell in pixels; arg3: the text colour and arg4 the outline colour, as
     0xAARRGGBB. Used from the next drawing of the window. Returns 1; does nothing before a
     successful START. */
  CRVA_CMD_SET_FONT = 8,
  /* Fits the picture to the window's new size and draws it. Returns 1, or 0 without a renderer.
     A window that is gone measures as empty, and the command still returns 1. */
  CRVA_CMD_RESIZE = 9,
  /* arg1: non-zero turns PTZ mode on, 0 off. In PTZ mode the channel draws direction arrows. It
     takes effect when the channel is next turned on with CRVA_CMD_ENABLE. Returns 1. */
  CRVA_CMD_SET_PTZ_MODE = 10,
  /* arg1: a CRVA_OverlayCallback, or 0 for none; arg2: its context, passed back whole. Returns
     1. */
  CRVA_CMD_SET_OVERLAY_CALLBACK = 11,

  /* Added to a low code: the string commands take 8-bit text. */
  CRVA_CMD_NARROW = 0x10000000
};

/*
 * What CRVA_CMD_CONNECT connects to. Every text field is NUL-terminated within its length; the
 * library never reads past a field's end, and text that fills a field without a NUL is cut.
 * The session is always opened as rtsp://host:port/path over TCP. With a user name or a password,
 * the first request already carries both as Basic authentication, before the camera asks; Digest
 * is used once the camera challenges for it.
 */
typedef struct ConnectInfo {
  char host[128];    /* host name or IPv4 address */
  uint32_t port;     /* RTSP port; its low 16 bits are used */
  char path[128];    /* stream path on the camera, without a leading slash */
  char user[64];     /* user name; may be empty */
  char password[64]; /* password; may be empty */
  char url[512];     /* when not empty, names the stream in place of user:password@host:port/path;
                        it does not change where the session is opened */
} ConnectInfo;

/* A rectangle in window coordinates, laid out as the Windows RECT. */
typedef struct CRVA_Rect {
  int32_t left, top, right, bottom;
} CRVA_Rect;

/* A 32-bit canvas, laid out as the Windows BITMAP: type 0, width and height in pixels, bytes
   per row (width x 4), 1 plane, 32 bits per pixel, and the pixels. */
typedef struct CRVA_Bitmap {
  int32_t bmType, bmWidth, bmHeight, bmWidthBytes;
  uint16_t bmPlanes, bmBitsPixel;
  void* bmBits;
} CRVA_Bitmap;

/*
 * The host's overlay, called for each drawing of the channel's cell with the channel (0), a
 * canvas the size of the channel's video rectangle, that rectangle in window coordinates, and
 * the context given with CRVA_CMD_SET_OVERLAY_CALLBACK. The canvas is zeroed before every call;
 * its pixels are 0xAARRGGBB words with premultiplied alpha, top row first, and pixels left at 0
 * stay transparent. Return non-zero to have the canvas drawn over the picture, 0 to draw
 * nothing. Neither the canvas nor the rectangle may be kept after the call.
 *
 * It runs on the host's thread during a command that draws, or on the display's own thread for
 * each new picture, never on both at once. It must return promptly and must not call into the
 * same display nor wait for a thread that may be inside a command of it.
 *
 * The overlay is drawn by the Direct3D 11 renderer; the Direct3D 9 renderer calls it but does not
 * draw the canvas.
 */
typedef int (*CRVA_OverlayCallback)(int channel, const CRVA_Bitmap* canvas, const CRVA_Rect* rect,
                                    void* context);

/* Makes a display, not yet attached to a window. Returns null when it cannot be made. */
CRVA_API CRVA_HANDLE CRVA_Create(void);

/* Performs one command on a display (see enum CRVA_CMD). Returns the command's result; 0 for a
   null display. */
CRVA_API int32_t CRVA_Command(CRVA_HANDLE display, int32_t code, intptr_t arg1, intptr_t arg2,
                              uint32_t arg3, uint32_t arg4);

/* Closes the display's connection, stops its threads, releases its renderer and frees it. The
   handle is invalid afterwards. Returns 1, or 0 for a null display. */
CRVA_API int32_t CRVA_Delete(CRVA_HANDLE display);

#ifdef __cplusplus
}
#endif

#endif /* CORVANA_CORVANA_H */
