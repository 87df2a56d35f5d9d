#!/usr/bin/env bash
# scripts/demo without a display: on the test camera it sees moving video and saves the viewer's
# window where it says; on a camera that is not there, or a URL that is not one, it fails.
#
# usage: demo_shows_moving_video.sh DEMO BUILD
set -u

demo=$1
export CORVANA_DEMO_BUILD=$2
unset DISPLAY

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=SCRIPTDIR/../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# run_demo [URL]: runs the demo and sets status and shot, the screenshot it says it saved.
run_demo() {
  "$demo" "$@" >"$work/demo.out" 2>"$work/demo.err"
  status=$?
  shot=$(sed -n 's/^screenshot: //p' "$work/demo.out")
}

# is_png FILE WIDTH HEIGHT: FILE is a PNG of that size, by its signature and its header.
is_png() {
  [[ -f $1 ]] || { echo "no file '$1'"; return 1; }
  local bytes
  read -r -a bytes < <(od -An -v -tu1 -N24 "$1" | tr -s ' \n' ' ')
  local signature="${bytes[*]:0:8}"
  local width=$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))
  local height=$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))
  [[ $signature == "137 80 78 71 13 10 26 10" && $width -eq $2 && $height -eq $3 ]] || {
    echo "'$1': signature $signature, ${width}x$height"
    return 1
  }
}

# demo_ends succeeds|fails STREAM PATTERN [URL]: the demo on URL ends so, with a line matching
# PATTERN on its STREAM (out or err).
demo_ends() {
  local outcome=$1 stream=$2 pattern=$3
  shift 3
  run_demo "$@"
  local ended=fails
  ((status == 0)) && ended=succeeds
  if [[ $ended != "$outcome" ]] || ! grep -q "$pattern" "$work/demo.$stream"; then
    echo "status $status: $(cat "$work/demo.out" "$work/demo.err")"
    return 1
  fi
}

check "passes on the viewer's one line for a bad URL and fails" \
  demo_ends fails err 'corvana-viewer: the stream must be an rtsp:// URL$' http://127.0.0.1/h264
# The run that succeeds comes last, so that its screenshot is the one left for a person to see.
check "fails on a camera that is not there" \
  demo_ends fails err '^No moving video was seen' rtsp://127.0.0.1:1/h264
check "still saves what the viewer showed" is_png "$shot" 960 540
check "sees moving video on the test camera" demo_ends succeeds out '^Moving video was seen'
check "saves the viewer's window as a PNG where it says" is_png "$shot" 960 540

checks_report
