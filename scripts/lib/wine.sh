# Runs Windows programs headless under Wine: a private X server and one persistent wineserver for
# the project's own prefix, both ended by corvana_wine_stop (the caller traps it on exit).

corvana_wine_start() {
  source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
  wine_runtime=$(mktemp -d)

  # Xvfb chooses a free display number itself and writes it to the descriptor it is given.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$wine_runtime/display" \
    >"$wine_runtime/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    [[ -s $wine_runtime/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$wine_runtime/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  [[ -s $wine_runtime/display ]] || { echo "error: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$wine_runtime/display")"

  # A new prefix is made by a server of its own, which wineserver -w waits out; the stamp tells a
  # finished prefix from one whose making was interrupted.
  if [[ ! -f $WINEPREFIX/.complete ]]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >"$wine_runtime/wineboot.log" 2>&1 || { cat "$wine_runtime/wineboot.log" >&2; return 1; }
    wineserver -w
    touch "$WINEPREFIX/.complete"
  fi

  # One server for the whole run, so that each test program starts in a fraction of a second
  # instead of paying for Wine's start; wineboot then waits until it serves.
  wineserver -f -p &
  wineserver_pid=$!
  wineboot >/dev/null 2>&1
}

corvana_wine_stop() {
  if [[ -n ${wineserver_pid-} ]]; then
    # Ends the programs of this prefix (Wine's own services among them), then the server.
    wineserver -k 2>/dev/null || kill "$wineserver_pid" 2>/dev/null || true
    wait "$wineserver_pid" 2>/dev/null || true
    wineserver_pid=
  fi
  if [[ -n ${xvfb_pid-} ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
  [[ -z ${wine_runtime-} ]] || rm -rf "$wine_runtime"
}
