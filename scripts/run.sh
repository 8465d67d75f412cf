#!/usr/bin/env bash
# Installs what is needed, builds the program with the bundled demo front end and runs it.
# Without a display it runs under Xvfb, waits until the demo page shows that it has
# rendered and heard from the native side, saves a screenshot of the window, prints its
# path and closes the window. TARVELO_RUN_TIMEOUT (seconds, default 120) bounds the wait;
# TARVELO_SCREENSHOT names the file.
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
timeout="${TARVELO_RUN_TIMEOUT:-120}"
export program screenshot timeout
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
  set -u
  # The demo page lights a square once the answer of the native side is on screen: green
  # when it came, red when the call failed (src/context/assets/demo/style.css).
  connected="#1F9D55"
  failed="#D64541"
  shows() { [ "$(convert "$1" -fill black +opaque "$2" -format %k info: 2>/dev/null)" = 2 ]; }
  shot=$(mktemp --suffix=.png)
  trap "rm -f \"\$shot\"" EXIT

  "$program" & pid=$!
  deadline=$((SECONDS + timeout))
  window="" state=""
  while [ -z "$state" ] && [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      echo "the program ended (exit status $status) before its page had rendered" >&2
      exit 1
    fi
    if [ -z "$window" ]; then
      window=$(xdotool search --onlyvisible --name "^Tarvelo$" 2>/dev/null | head -n 1 || true)
    fi
    if [ -n "$window" ] && import -silent -window root "$shot" 2>/dev/null; then
      if shows "$shot" "$connected"; then state=connected; elif shows "$shot" "$failed"; then state=failed; fi
    fi
    [ -n "$state" ] || sleep 0.5
  done

  if [ -z "$window" ]; then
    echo "the window did not appear within $timeout s" >&2
  elif [ -z "$state" ]; then
    echo "the page did not show that it had rendered within $timeout s; the last screenshot follows" >&2
  fi
  if [ -s "$shot" ]; then
    install -m 644 "$shot" "$screenshot"
    echo "$screenshot"
  fi
  [ "$state" = failed ] && echo "the page shows that its call to the native side failed (see the screenshot)" >&2

  if [ -n "$window" ]; then
    # The window is gone before the key is released; the X error that follows is expected.
    xdotool key --window "$window" ctrl+w 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && echo "the program did not close its window; stopping it" >&2
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" && status=0 || status=$?
  [ "$state" = connected ] || exit 1
  exit "$status"
'
