#!/usr/bin/env bash
# Cross-builds the static FFmpeg libraries that the decoder needs for 64-bit Windows, once; see
# windows-library.sh. Only the decoders of the cameras' codecs are built, with libswscale; needs nasm.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-library.sh"

build_ffmpeg() {
  # Nothing is detected from the build machine, so the result depends only on this list.
  ./configure --prefix="$1" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=x86_64-w64-mingw32- --cc=x86_64-w64-mingw32-gcc-posix \
    --enable-static --disable-shared --disable-autodetect --enable-w32threads \
    --disable-programs --disable-doc --disable-debug --disable-network \
    --disable-avdevice --disable-avformat --disable-avfilter --disable-swresample \
    --disable-postproc --disable-everything \
    --enable-decoder=mjpeg,mpeg1video,mpeg2video,mpeg4,h264,hevc
  make -j"$(nproc)"
  make install
}

corvana_build_windows_library ffmpeg build_ffmpeg
