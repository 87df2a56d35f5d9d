# shellcheck shell=bash
# What the shell tests that show the test camera on an X server share: their processes, and how
# they start. Sourced by the test, which sets work (a folder of its own) and camera (the program).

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

# start_camera_and_display: the test camera, whose port it sets in port, and an X server of the
# test's own with no window manager, which it sets in DISPLAY. It ends the test when either fails.
start_camera_and_display() {
  # shellcheck disable=SC2154 # the test sets camera and work
  "$camera" >"$work/camera.out" 2>"$work/camera.err" &
  camera_pid=$!
  port=$(first_line "$work/camera.out" "$camera_pid") || { echo "no camera"; exit 1; }
  port=${port#port }
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x720x24 3>"$work/display" \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  local number
  number=$(first_line "$work/display" "$xvfb_pid") || { echo "no Xvfb"; exit 1; }
  export DISPLAY=:$number
}
