#!/usr/bin/env bash
# The real playerexplorer under a window manager on a virtual X display, closed by the user while
# it copies a song to the simulated player: the process must end soon after its window, and a
# start made right after the close must open its own window. A screenshot of the window during
# the copy is written to $2 (or into the work folder). Prints the two times it measured.
set -euo pipefail
explorer="$1"
shot="${2:-}"
source "$(dirname "$0")/xvfb_common.sh"
xvfb_test_setup openbox
# The simulated player on real time, so that the copy takes as long as on a real link.
export PLYRLINK_DEVICE="sim:$work/player"
[[ -n "$shot" ]] || shot="$work/closing.png"
head -c $((12 * 1024 * 1024)) /dev/urandom > "$work/Long Song.mp3"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s%N; }
openbox > /dev/null 2>&1 &
wm=$!
first_pid=""
second_pid=""
trap 'kill $wm $first_pid $second_pid 2> /dev/null || true' EXIT
sleep 1
# The file on the command line is copied to the player once the start-up refresh has found it.
"$1" "$WORK/Long Song.mp3" > "$WORK/first.log" 2>&1 &
first_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZEMO Brell MP3 Explorer$' | head -1)
[[ -n "$window" ]] || fail "the window did not appear"
# The start-up refresh, the pause before the file, then the copy runs.
sleep 8
import -window root "$SHOT"
kill -0 "$first_pid" 2> /dev/null || fail "the explorer ended before it was closed"
xdotool windowactivate --sync "$window"
# The window manager's own close (its Alt+F4), as the title bar's close button does.
closed=$(now)
xdotool key --clearmodifiers alt+F4
# The next start, as soon as the window has gone.
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name '^ZEMO Brell MP3 Explorer$' > /dev/null 2>&1 || break
  sleep 0.05
done
"$1" > "$WORK/second.log" 2>&1 &
second_pid=$!
next=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZEMO Brell MP3 Explorer$' | head -1)
shown=$(now)
[[ -n "$next" ]] || fail "the next start showed no window"
ended=""
for _ in $(seq 1 300); do
  if ! kill -0 "$first_pid" 2> /dev/null; then ended=$(now); break; fi
  sleep 0.05
done
[[ -n "$ended" ]] || fail "the closed explorer still runs 15 s after its window went"
kill -0 "$second_pid" 2> /dev/null || fail "the next start ended: $(cat "$WORK/second.log")"
echo "the closed explorer ended $(( (ended - closed) / 1000000 )) ms after the close"
echo "the next start showed its window $(( (shown - closed) / 1000000 )) ms after the close"
kill "$second_pid"
wait "$second_pid" 2> /dev/null || true
DRIVE
WORK="$work" SHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/drive.sh" "$explorer" \
  || { cat "$work/first.log" "$work/second.log" >&2 2> /dev/null; echo "FAIL: closing during a copy" >&2; exit 1; }
[[ -s "$shot" ]] || { echo "FAIL: no screenshot" >&2; exit 1; }
echo "ok: closed during a copy, screenshot $shot"
