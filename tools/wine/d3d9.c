/* A d3d9.dll that offers only Direct3DCreate9 and passes it to the system's library, so that a
   program beside it gets a plain Direct3D 9 device where the system would offer 9Ex. Wine's D3DX
   font fails on 9Ex devices; Wine loads this file in place of its own with d3d9=n,b. */

#include <windows.h>

typedef void*(WINAPI* CreateDirect3D9)(UINT);

__declspec(dllexport) void* WINAPI Direct3DCreate9(UINT sdk_version) {
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH - sizeof "\\d3d9.dll");
  if (length == 0 || length >= MAX_PATH - sizeof "\\d3d9.dll") return NULL;
  lstrcatA(path, "\\d3d9.dll");
  /* The system's library stays loaded for as long as the objects that it makes. */
  const HMODULE system = LoadLibraryA(path);
  const FARPROC create = system != NULL ? GetProcAddress(system, "Direct3DCreate9") : NULL;
  return create != NULL ? ((CreateDirect3D9)(void (*)(void))create)(sdk_version) : NULL;
}
