#!/usr/bin/env bash
# Cross-builds the static FFmpeg libraries that the decoder and the audio codec library need for
# 64-bit Windows, once; see windows-library.sh. Only the decoders of the cameras' video codecs and
# the encoders and decoders of their audio codecs are built, with libswscale; needs nasm.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/windows-library.sh"

video_decoders=mjpeg,mpeg1video,mpeg2video,mpeg4,h264,hevc
audio_codecs=pcm_s16be,pcm_u8,pcm_alaw,pcm_mulaw,adpcm_g726,adpcm_g726le,aac

build_ffmpeg() {
  # Nothing is detected from the build machine, so the result depends only on this list.
  ./configure --prefix="$1" --enable-cross-compile --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=x86_64-w64-mingw32- --cc=x86_64-w64-mingw32-gcc-posix \
    --enable-static --disable-shared --disable-autodetect --enable-w32threads \
    --disable-programs --disable-doc --disable-debug --disable-network \
    --disable-avdevice --disable-avformat --disable-avfilter --disable-swresample \
    --disable-postproc --disable-everything \
    --enable-decoder="$video_decoders,$audio_codecs" --enable-encoder="$audio_codecs"
  make -j"$(nproc)"
  make install
}

corvana_build_windows_library ffmpeg build_ffmpeg "decoders $video_decoders; audio $audio_codecs"
