# The libraries that both systems use. What only the Linux layer needs is found in src/platform.
find_package(Threads REQUIRED)

if(WIN32)
  # Debian has no OpenSSL for Windows: scripts/lib/windows-openssl.sh cross-builds static
  # libraries, which the toolchain file finds. FindOpenSSL then adds the ws2_32 and crypt32 they use.
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()
find_package(OpenSSL 3 REQUIRED)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
endif()

# FFmpeg's decoders and libswscale, as FFmpeg::FFmpeg. Debian has no FFmpeg for Windows either:
# scripts/lib/windows-ffmpeg.sh cross-builds static libraries with only the decoders that the
# cameras' codecs need; what they call of Windows is linked beside them.
add_library(FFmpeg::FFmpeg INTERFACE IMPORTED)
# FFmpeg's headers use the C99 constant macros, which C++ gives only when asked.
target_compile_definitions(FFmpeg::FFmpeg INTERFACE __STDC_CONSTANT_MACROS)
if(WIN32)
  # Found again at each configure, not cached: when the cross-build's recipe changes, its new
  # prefix comes first in the search, and a build folder made earlier must follow it.
  find_path(ffmpeg_include_dir libavcodec/avcodec.h NO_CACHE REQUIRED)
  target_include_directories(FFmpeg::FFmpeg INTERFACE ${ffmpeg_include_dir})
  foreach(library avcodec swscale avutil)
    find_library(ffmpeg_${library} ${library} NO_CACHE REQUIRED)
    target_link_libraries(FFmpeg::FFmpeg INTERFACE ${ffmpeg_${library}})
  endforeach()
  target_link_libraries(FFmpeg::FFmpeg INTERFACE bcrypt ole32 user32)
else()
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  target_link_libraries(FFmpeg::FFmpeg INTERFACE PkgConfig::FFMPEG)
endif()
