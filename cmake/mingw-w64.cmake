# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 and runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come only from the MinGW tree and from the libraries cross-built by
# scripts/lib/windows-*.sh, never from the Linux system; programs still run from the host.
set(CORVANA_WINDOWS_DEPS "$ENV{CORVANA_WINDOWS_DEPS}")
if(NOT CORVANA_WINDOWS_DEPS)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(CORVANA_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/corvana/windows")
  else()
    set(CORVANA_WINDOWS_DEPS "$ENV{HOME}/.cache/corvana/windows")
  endif()
endif()
# Each finished prefix there is named <library>-<version> and holds a stamp; newest first.
file(GLOB corvana_stamps "${CORVANA_WINDOWS_DEPS}/*/.complete")
list(SORT corvana_stamps COMPARE NATURAL ORDER DESCENDING)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
foreach(stamp IN LISTS corvana_stamps)
  get_filename_component(prefix "${stamp}" DIRECTORY)
  list(APPEND CMAKE_FIND_ROOT_PATH "${prefix}")
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The wrapper runs each program in the project's own Wine prefix, quietly.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run")
