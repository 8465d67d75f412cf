#!/usr/bin/env bash
# Installs what is needed, builds the program with the bundled demo front end and runs it.
# Without a display it runs under Xvfb, saves a screenshot of the window, prints its path
# and closes the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset demo >/dev/null
cmake --build --preset demo
program="$PWD/build-demo/src/tarvelo"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

screenshot="${TARVELO_SCREENSHOT:-$PWD/build-demo/screenshot.png}"
export program screenshot
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
  "$program" & pid=$!
  for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "^Tarvelo$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then echo "the window did not appear" >&2; kill "$pid"; exit 1; fi
  sleep 2  # let the page render
  import -window root "$screenshot"
  echo "$screenshot"
  # The window is gone before the key is released; the X error that follows is expected.
  xdotool key --window "$window" ctrl+w 2>/dev/null || true
  wait "$pid"
'
