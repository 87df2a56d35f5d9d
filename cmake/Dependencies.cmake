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
  find_path(FFMPEG_INCLUDE_DIR libavcodec/avcodec.h REQUIRED)
  target_include_directories(FFmpeg::FFmpeg INTERFACE ${FFMPEG_INCLUDE_DIR})
  foreach(library avcodec swscale avutil)
    find_library(FFMPEG_${library}_LIBRARY ${library} REQUIRED)
    target_link_libraries(FFmpeg::FFmpeg INTERFACE ${FFMPEG_${library}_LIBRARY})
  endforeach()
  target_link_libraries(FFmpeg::FFmpeg INTERFACE bcrypt ole32 user32)
else()
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  target_link_libraries(FFmpeg::FFmpeg INTERFACE PkgConfig::FFMPEG)
endif()
