#pragma once

// The Windows records that cross the library, in their Win64 layout on every system.

#include <cstdint>

#ifdef _WIN32

#include <windows.h>

#include <mmsystem.h>

// These macros would rename our own operations.
#undef DrawText
#undef GetObject
#undef LoadImage
#undef OpenSemaphore

#else

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using HRESULT = int32_t;
using COLORREF = uint32_t;

// Holds an X11 window id.
using HWND = struct WindowTag*;

struct RECT {
  LONG left, top, right, bottom;
};

struct POINT {
  LONG x, y;
};

struct BITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  void* bmBits;
};

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag, nChannels;
  DWORD nSamplesPerSec, nAvgBytesPerSec;
  WORD nBlockAlign, wBitsPerSample, cbSize;
};
#pragma pack(pop)

#endif

static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(BITMAP) == 32 &&
              sizeof(SYSTEMTIME) == 16 && sizeof(WAVEFORMATEX) == 18);
