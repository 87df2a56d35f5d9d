#!/usr/bin/env bash
# make_streams.sh FOLDER FFMPEG: writes the decoder tests' streams into FOLDER with the ffmpeg
# program FFMPEG. Each NAME.stream holds a few frames of a raw elementary stream, and NAME.yuv
# beside it FFmpeg's own decode of that stream in the pixel format that its decoder gives, frame
# after frame. H.264 and H.265 streams carry access unit delimiters, so that the tests can split
# them into frames.
set -euo pipefail
out=$1
mkdir -p "$out"
ffmpeg=("$2" -nostdin -hide_banner -loglevel error -y)

# stream NAME MUXER SIZE FRAMES DECODED-FORMAT ENCODER-OPTIONS...
stream() {
  local name=$1 muxer=$2 size=$3 frames=$4 decoded=$5
  shift 5
  # One column and one row more, cut off exactly, so that odd sizes can be made as well.
  local width=${size%x*} height=${size#*x}
  "${ffmpeg[@]}" -f lavfi -i "testsrc2=size=$((width + 1))x$((height + 1)):rate=25" \
    -vf "crop=$width:$height:0:0:exact=1" -frames:v "$frames" "$@" -f "$muxer" "$out/$name.stream"
  "${ffmpeg[@]}" -f "$muxer" -i "$out/$name.stream" -fps_mode passthrough -f rawvideo \
    -pix_fmt "$decoded" "$out/$name.yuv"
}

# The encoder's parameters: delimiters, quiet, and what follows.
params() { echo "aud=1:log-level=error${1:+:$1}"; }

stream bframes h264 320x240 20 yuv420p -c:v libx264 -pix_fmt yuv420p \
  -x264-params "$(params bframes=3:b-adapt=0:keyint=10:scenecut=0)"
stream slices h264 640x360 8 yuv420p -c:v libx264 -pix_fmt yuv420p \
  -x264-params "$(params slices=4:bframes=0)"
stream uhd hevc 3840x2160 6 yuv420p -c:v libx265 -preset ultrafast -pix_fmt yuv420p \
  -x265-params "$(params keyint=30:bframes=0)"
stream grey hevc 129x105 3 gray -c:v libx265 -pix_fmt gray -x265-params "$(params)"
stream full444 h264 129x105 3 yuv444p -c:v libx264 -pix_fmt yuv444p -x264-params "$(params)"
stream deep h264 128x104 3 yuv420p10le -c:v libx264 -pix_fmt yuv420p10le -x264-params "$(params)"
stream odd420 mjpeg 321x241 3 yuvj420p -c:v mjpeg -pix_fmt yuvj420p
stream odd422 mjpeg 321x241 3 yuvj422p -c:v mjpeg -pix_fmt yuvj422p
# The colours that cameras name, or leave to be guessed by the picture's height.
stream tagged709 h264 320x240 3 yuv420p -c:v libx264 -pix_fmt yuv420p -colorspace bt709 \
  -color_primaries bt709 -color_trc bt709 -color_range tv -x264-params "$(params)"
stream full709 h264 320x240 3 yuv420p -c:v libx264 -pix_fmt yuv420p -colorspace bt709 \
  -color_primaries bt709 -color_trc bt709 -color_range pc -x264-params "$(params)"
stream tagged601 h264 128x720 3 yuv420p -c:v libx264 -pix_fmt yuv420p -colorspace smpte170m \
  -x264-params "$(params)"
stream untagged578 h264 128x578 3 yuv420p -c:v libx264 -pix_fmt yuv420p -x264-params "$(params)"
stream tallJpeg mjpeg 128x720 3 yuvj420p -c:v mjpeg -pix_fmt yuvj420p
