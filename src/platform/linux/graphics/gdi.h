/*
 * Gives the renderers a small part of the Windows GDI under its own names, so that their calls
 * compile unchanged against the graphics layer. A caller makes a context, selects a font or a
 * bitmap into it, draws, and reads the pixels back with GetBitmapBits or GetDIBits. Handles are
 * plain pointers to the layer's records, and fonts and bitmaps share one handle type, so the
 * callee tells them apart at run time. Contexts and objects are freed by separate calls.
 */
#pragma once

// The GDI calls that the renderers make: fonts and text in device contexts, bitmaps and their bits,
// and the monitor list. Answered by the graphics layer over Cairo and Pango and the X server.

#include "platform/linux/graphics/com.h"

using HGDIOBJ = struct GdiObjectTag*;
using HDC = struct DeviceContextTag*;
using HFONT = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using HMONITOR = struct MonitorTag*;

// The BYTE casts cut each part to 8 bits before it is shifted, so none spills into its neighbour:
// RGB(1, 2, 3) is 0x030201.
#define RGB(r, g, b)                                                                            \
  static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                        (static_cast<DWORD>(static_cast<BYTE>(b)) << 16))

// The one index that GetSystemMetrics answers; others give 0.
inline constexpr int SM_CMONITORS = 80;
inline constexpr int TRANSPARENT = 1;
inline constexpr int FW_NORMAL = 400;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD DEFAULT_QUALITY = 0;
inline constexpr DWORD DEFAULT_PITCH = 0;
inline constexpr DWORD FF_DONTCARE = 0;
// The one operation that BitBlt accepts.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

// Single bits, to be joined with | in the format of DrawTextA.
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

#pragma pack(push, 2)
// Packed to two bytes because the record is laid out as in a BMP file: with the usual alignment,
// bfSize would move from offset 2 to 4.
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1, bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth, biHeight;
  WORD biPlanes, biBitCount;
  DWORD biCompression, biSizeImage;
  LONG biXPelsPerMeter, biYPelsPerMeter;
  DWORD biClrUsed, biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Stops the build if packing or a type's width ever breaks these layouts.
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);

using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, LPRECT, LPARAM);

int GetSystemMetrics(int index);
BOOL EnumDisplayMonitors(HDC context, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

// The screen's context for a null window.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC context);
HDC CreateCompatibleDC(HDC context);
BOOL DeleteDC(HDC context);
HBITMAP CreateCompatibleBitmap(HDC context, int width, int height);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charset, DWORD precision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face);
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
// Not for contexts, which go back through DeleteDC or ReleaseDC.
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, void* description);
int SetBkMode(HDC context, int mode);
COLORREF SetTextColor(HDC context, COLORREF colour);
int DrawTextA(HDC context, const char* text, int count, RECT* rect, UINT format);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD operation);
// The bitmap's rows as they are held: 32 bits a pixel, bmWidthBytes a row.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
// Returns the bytes copied, which are fewer than size when the bitmap is smaller.
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
BOOL GetClientRect(HWND window, RECT* rect);
int GetDIBits(HDC context, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
