#!/usr/bin/env bash
# The host that README.md shows, built from the README's own lines: it refuses bad arguments, shows
# the test camera's moving picture in its window and ends cleanly when the window is closed.
#
# usage: readme_host_shows_the_camera.sh HOST CAMERA WINDOW_USER FFMPEG
set -u

host=$1
camera=$2
window_user=$3
ffmpeg=$4

work=$(mktemp -d)
host_pid=''

# shellcheck source=SCRIPTDIR/../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
# shellcheck source=SCRIPTDIR/../support/camera_and_display.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/camera_and_display.sh"
trap 'stop "$host_pid"; stop "$camera_pid"; stop "$xvfb_pid"; rm -rf "$work"' EXIT

ends_with() {  # ends_with STATUS ARGUMENTS...: the host ends at once with that status
  local expected=$1
  shift
  timeout 10 "$host" "$@" >/dev/null 2>&1
  local status=$?
  ((status == expected)) || { echo "status $status for $*"; return 1; }
}

unset DISPLAY
check "refuses too few arguments" ends_with 2 127.0.0.1 554
check "refuses to start without a display" ends_with 2 127.0.0.1 554 h264

start_camera_and_display

"$host" 127.0.0.1 "$port" h264 2>"$work/host.err" &
host_pid=$!
# The host's unnamed window is the only top-level window of its size on this server.
window=
for _ in $(seq 100); do
  window=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name): ()  960x540+.*/\1/p')
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || { echo "no host window: $(cat "$work/host.err")"; exit 1; }

middle() {  # middle NAME: the middle of the window's picture in grey, as NAME.raw
  "$ffmpeg" -nostdin -v error -f x11grab -draw_mouse 0 -window_id "$window" -i "$DISPLAY" \
    -frames:v 1 -vf 'crop=iw/2:ih/2,format=gray' -f rawvideo -y "$work/$1.raw"
}
# shows_moving_video: within ten seconds two pictures half a second apart differ, and the later
# one holds more than a flat colour.
shows_moving_video() {
  middle after || return 1
  local deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)); do
    mv "$work/after.raw" "$work/before.raw"
    sleep 0.5
    middle after || return 1
    if ! cmp -s "$work/before.raw" "$work/after.raw" &&
      (($(od -An -v -tu1 -w1 "$work/after.raw" | sort -u | wc -l) >= 16)); then
      return 0
    fi
  done
  echo "no moving video: $(cat "$work/host.err")"
  return 1
}
check "shows the camera's moving picture" shows_moving_video

ends_when_closed() {  # the host ends with 0 within ten seconds of its window's close
  "$window_user" "$window" close || return 1
  for _ in $(seq 100); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$host_pid" 2>/dev/null && { echo "the host is still running"; return 1; }
  wait "$host_pid"
  local status=$?
  host_pid=
  ((status == 0)) || { echo "status $status: $(cat "$work/host.err")"; return 1; }
}
check "ends cleanly when its window is closed" ends_when_closed

checks_report
