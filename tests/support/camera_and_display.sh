# shellcheck shell=bash
# What the shell tests that show the test camera on an X server share: their processes, how they
# start, and the viewer's window found there. Sourced by the test, which stops camera_pid and
# xvfb_pid at its end.

camera_pid='' xvfb_pid=''

stop() {  # stop PID: ends a process started here
  [[ -n $1 ]] || return 0
  kill -TERM "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# first_line FILE PID: the first whole line that PID writes to FILE, within ten seconds.
first_line() {
  for _ in $(seq 100); do
    if [[ $(wc -l <"$1") -gt 0 ]]; then
      head -n 1 "$1"
      return 0
    fi
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# start_camera CAMERA FOLDER: starts the test camera on a free port, which it sets as port.
start_camera() {
  "$1" >"$2/camera.out" 2>"$2/camera.err" &
  camera_pid=$!
  port=$(first_line "$2/camera.out" "$camera_pid") || {
    echo "no camera: $(cat "$2/camera.err")"
    return 1
  }
  port=${port#port }
}

# start_xvfb FOLDER: starts an X server with no window manager and sets DISPLAY to it.
start_xvfb() {
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x720x24 3>"$1/display" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  number=$(first_line "$1/display" "$xvfb_pid") || {
    echo "no Xvfb"
    return 1
  }
  export DISPLAY=:$number
}

# start_camera_and_display: both of the above, for a test that sets camera (the program) and work
# (a folder of its own); it ends the test when either fails.
start_camera_and_display() {
  # shellcheck disable=SC2154 # the test sets camera and work
  start_camera "$camera" "$work" || exit 1
  start_xvfb "$work" || exit 1
}

# viewer_window PID: the id of the viewer's window, once PID has opened it, within ten seconds.
viewer_window() {
  local window
  for _ in $(seq 100); do
    window=$(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Corvana - .*/\1/p')
    if [[ -n $window ]]; then
      echo "$window"
      return 0
    fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
