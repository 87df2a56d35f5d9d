#!/usr/bin/env bash
# with_camera.sh CAMERA PROGRAM [ARGUMENT...]: runs the Windows PROGRAM under Wine against the test
# camera, which runs here natively on a free port of loopback; the port reaches PROGRAM as
# CORVANA_CAMERA_PORT. PROGRAM gets a plain Direct3D 9 device through the d3d9.dll beside it.
set -euo pipefail
camera=$1
shift
# shellcheck source=SCRIPTDIR/../../../scripts/lib/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/wine-env.sh"

work=$(mktemp -d)
camera_pid=
clean_up() {
  if [[ -n $camera_pid ]]; then
    kill -TERM "$camera_pid" 2>/dev/null || true
    wait "$camera_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap clean_up EXIT

"$camera" --port 0 >"$work/camera.out" 2>"$work/camera.err" &
camera_pid=$!
for _ in $(seq 100); do
  [[ $(wc -l <"$work/camera.out") -gt 0 ]] && break
  kill -0 "$camera_pid" 2>/dev/null || break
  sleep 0.1
done
line=$(head -n 1 "$work/camera.out")
if [[ $line != "port "* ]]; then
  echo "The test camera did not start: $(cat "$work/camera.err")" >&2
  exit 1
fi

export CORVANA_CAMERA_PORT=${line#port }
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;d3d9=n,b"
status=0
wine "$@" || status=$?
exit "$status"
