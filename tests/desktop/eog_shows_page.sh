#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Eye of GNOME opens a page container: under Xvfb, eog opens samples/pages.kq through the
# installed loader (GDK_PIXBUF_MODULE_FILE and XDG_DATA_DIRS as tools/check-desktop.sh sets
# them), and a screenshot of the screen holds page 1, pixel for pixel, as kqbmp extracts it.
# Every wait has a time limit and every process started here is stopped on the way out. Only
# a display that cannot start skips the check, with a message saying so.
#   tests/desktop/eog_shows_page.sh PREFIX SCRATCH [--screenshot]
set -euo pipefail
prefix=$1
scratch=$2
keep=${3:-}
sample=samples/pages.kq
rm -rf "$scratch"
mkdir -p "$scratch"
pids=()
# Each process is asked to end (timeout passes it on to the session and eog), and after 5 s
# made to.
any_running() {
  local pid
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then return 0; fi
  done
  return 1
}
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 50); do
    any_running || break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
fail() {
  echo "eog: $*" >&2
  [ ! -s "$scratch/eog.log" ] || sed 's/^/  eog: /' "$scratch/eog.log" >&2
  exit 1
}

# Xvfb picks a free display and writes its number to the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ ! -s "$scratch/display" ] || break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "eog: SKIPPED, Xvfb could not start a display: $(tr '\n' ' ' <"$scratch/xvfb.log")"
  exit 0
fi
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY

"$prefix/bin/kqbmp" read "$sample" -p 1 -o "$scratch/page-1.png" 2>/dev/null
# eog wants a session bus; GSettings in memory and no accessibility bus keep it to itself.
NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory timeout 120 dbus-run-session -- \
  eog --new-instance "$sample" >"$scratch/eog.log" 2>&1 &
pids+=($!)

shown=""
for _ in $(seq 60); do
  kill -0 "${pids[1]}" 2>/dev/null || fail "eog ended before it showed $sample"
  if xwininfo -root -tree 2>/dev/null | grep -qF "\"$(basename "$sample")\""; then
    # A window being mapped may not be shot yet; the next round tries again.
    if import -window root "$scratch/screen.png" 2>/dev/null &&
      shown=$(/usr/bin/python3 tests/desktop/find_page.py "$scratch/screen.png" \
        "$scratch/page-1.png"); then
      break
    fi
  fi
  sleep 0.5
done
[ -n "$shown" ] || fail "no screenshot in 30 s holds page 1 of $sample ($scratch/screen.png)"
[ "$keep" != --screenshot ] || cp "$scratch/screen.png" docs/eog-container.png
echo "eog: shows page 1 of $sample pixel for pixel at $shown on $DISPLAY"
