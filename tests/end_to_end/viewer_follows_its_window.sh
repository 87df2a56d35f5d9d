#!/usr/bin/env bash
# The viewer as its user meets it: bad arguments and a missing display refused in one line, a
# window resized by its user filled to its new size, with and without the shader files beside it,
# PTZ arrows under the pointer with --ptz, and a clean end when the window is closed or the program
# is stopped, with and without a camera to show.
#
# usage: viewer_follows_its_window.sh VIEWER CAMERA WINDOW_USER FFMPEG
set -u

viewer=$1
camera=$2
window_user=$3
ffmpeg=$4

work=$(mktemp -d)
viewer_pid=''

# shellcheck source=SCRIPTDIR/../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=SCRIPTDIR/../support/camera_and_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/camera_and_display.sh"
trap 'stop "$viewer_pid"; stop "$camera_pid"; stop "$xvfb_pid"; rm -rf "$work"' EXIT

# refused STATUS ARGUMENTS...: the viewer ends at once with STATUS, one line on stderr and
# nothing on stdout.
refused() {
  local expected=$1
  shift
  timeout 10 "$viewer" "$@" >"$work/refused.out" 2>"$work/refused.err"
  local status=$?
  if [[ $status -ne $expected || -s $work/refused.out || $(wc -l <"$work/refused.err") -ne 1 ]]
  then
    echo "status $status for $*: $(cat "$work/refused.out" "$work/refused.err")"
    return 1
  fi
}

# Checked without a display, so that only the arguments can be what is refused.
unset DISPLAY
long_host=$(printf 'h%.0s' $(seq 128))
long_path=$(printf 'p%.0s' $(seq 128))
bad_urls=(
  http://127.0.0.1/h264
  rtsp://
  rtsp:///h264
  rtsp://viewer:secret@/h264
  rtsp://127.0.0.1:0/h264
  rtsp://127.0.0.1:65536/h264
  rtsp://127.0.0.1:99999999999999999999/h264
  rtsp://127.0.0.1:80x/h264
  rtsp://127.0.0.1:/h264
  rtsp://viewer:p%4@127.0.0.1/h264
  rtsp://viewer:p%00@127.0.0.1/h264
  'rtsp://[::1/h264'
  "rtsp://$long_host/h264"
  "rtsp://127.0.0.1/$long_path"
  'rtsp://127.0.0.1/h 264'
  $'rtsp://127.0.0.1/h264\nsecond line'
)
for url in "${bad_urls[@]}"; do
  check "refuses ${url//$'\n'/\\n}" refused 2 "$url"
done
check "refuses no URL" refused 2
check "refuses two URLs" refused 2 rtsp://127.0.0.1/h264 rtsp://127.0.0.1/h265
check "refuses an unknown option" refused 2 --zoom rtsp://127.0.0.1/h264
check "refuses to start without a display" refused 1 rtsp://127.0.0.1/h264
DISPLAY=:65000 check "refuses a display it cannot open" refused 1 rtsp://127.0.0.1/h264

# A camera, and an X server of our own with no window manager: the test plays the user's part.
start_camera_and_display

# start_viewer ARGUMENTS...: starts the viewer and sets window to its window's id.
start_viewer() { start_viewer_from "$viewer" "$@"; }
start_viewer_from() {  # start_viewer_from PROGRAM ARGUMENTS...
  local program=$1
  shift
  "$program" "$@" 2>"$work/viewer.err" &
  viewer_pid=$!
  window=$(viewer_window "$viewer_pid") && return 0
  echo "no viewer window: $(cat "$work/viewer.err")"
  return 1
}

# ends_cleanly: the viewer ends with 0 within ten seconds.
ends_cleanly() {
  for _ in $(seq 100); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$viewer_pid" 2>/dev/null; then
    echo "the viewer is still running"
    return 1
  fi
  wait "$viewer_pid"
  local status=$?
  viewer_pid=
  ((status == 0)) || {
    echo "status $status: $(cat "$work/viewer.err")"
    return 1
  }
}

# part X Y WIDTH HEIGHT gray|rgb24: that part of the window, one pixel a line, as decimal bytes.
part() {
  local bytes=1
  [[ $5 == rgb24 ]] && bytes=3
  "$ffmpeg" -nostdin -v error -f x11grab -draw_mouse 0 -window_id "$window" -i "$DISPLAY" \
    -frames:v 1 -vf "crop=$3:$4:$1:$2,format=$5" -f rawvideo -y "$work/part.raw" &&
    od -An -v -tu1 -w"$bytes" "$work/part.raw" | tr -s ' ' | sed 's/^ //'
}
brightest() {  # brightest X Y WIDTH HEIGHT: the brightest grey of that part of the window
  part "$@" gray | sort -n | tail -n 1
}

# fills_new_size: a window made larger than the picture was drawn at shows the picture in the
# part that is new. There the test picture has its bright bars; a window that was not followed
# stays black.
fills_new_size() {
  "$window_user" "$window" resize 1200 680 || return 1
  local level=0
  for _ in $(seq 50); do
    level=$(brightest 1000 0 200 300) || return 1
    ((level > 100)) && return 0
    sleep 0.1
  done
  echo "the window's new part stays dark (brightest grey $level)"
  return 1
}

# ptz_arrows LEAST MOST: between LEAST and MOST of the window's middle column, where the arrows'
# vertical line runs while the pointer is over the picture, have the arrows' colour.
# ptz_arrows LEAST MOST: the pointer moved into the window, the middle column holds between LEAST
# and MOST pixels of the arrows' colour within five seconds (a slow build draws late).
ptz_arrows() {
  "$window_user" "$window" pointer 300 200 || return 1
  local count tries=0
  while :; do
    sleep 0.5  # a dozen pictures drawn since
    count=$(part 480 0 1 540 rgb24 | grep -c '^30 192 179$')
    ((count >= $1 && count <= $2)) && return 0
    ((++tries < 10)) || break
  done
  echo "$count pixels of the middle column have the arrows' colour"
  return 1
}
if start_viewer "rtsp://127.0.0.1:$port/jpeg"; then
  sleep 2
  check "draws no PTZ arrows without --ptz" ptz_arrows 0 0
  check "follows its window to a new size" fills_new_size
  "$window_user" "$window" close
  check "ends cleanly when its window is closed" ends_cleanly
fi

if start_viewer --ptz "rtsp://127.0.0.1:$port/h265"; then
  sleep 2
  check "draws the PTZ arrows under the pointer with --ptz" ptz_arrows 400 540
  kill -TERM "$viewer_pid"
  check "ends cleanly in PTZ mode" ends_cleanly
fi
# A copy of the viewer in a folder without the shader files draws with Direct3D 9.
mkdir "$work/bare" && cp "$viewer" "$work/bare/"
if start_viewer_from "$work/bare/$(basename "$viewer")" "rtsp://127.0.0.1:$port/h264"; then
  sleep 2
  check "follows its window to a new size without the shader files" fills_new_size
  "$window_user" "$window" close
  check "ends cleanly without the shader files" ends_cleanly
fi
for signal in INT TERM; do
  if start_viewer "rtsp://127.0.0.1:$port/h264"; then
    sleep 1
    kill "-$signal" "$viewer_pid"
    check "ends cleanly on SIG$signal" ends_cleanly
  fi
done
# Nothing listens on the camera's port once it has ended: a display that keeps retrying.
stop "$camera_pid"
camera_pid=
if start_viewer "rtsp://127.0.0.1:$port/h264"; then
  sleep 1
  kill -TERM "$viewer_pid"
  check "ends cleanly while it cannot reach the camera" ends_cleanly
fi

checks_report
