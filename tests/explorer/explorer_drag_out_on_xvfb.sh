#!/usr/bin/env bash
# The real playerexplorer under a window manager on a virtual X display: a song on the simulated
# player's card is dragged with the mouse out of the list onto another program's window. The
# first drag receives the file into the explorer's private folder, the second hands it over as a
# file URL: the target gets a path in that folder with the player's bytes. A screenshot of both
# windows after the first drag is written to $4 (or into the work folder).
set -euo pipefail
explorer="$1"
plyr="$2"
target="$3"
shot="${4:-}"
source "$(dirname "$0")/xvfb_common.sh"
xvfb_test_setup openbox
export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
mkdir -p "$work/dropped"

head -c 150000 /dev/urandom > "$work/Morning Song.mp3"
"$plyr" --usb put --card "$work/Morning Song.mp3" > /dev/null || fail "plyr put"
[[ -n "$shot" ]] || shot="$work/drag-out.png"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
openbox > /dev/null 2>&1 &
wm=$!
pid=""
target_pid=""
trap 'kill $wm $pid $target_pid 2> /dev/null || true' EXIT
sleep 1
"$1" > "$WORK/explorer.log" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZEMO Brell MP3 Explorer$' | head -1)
[[ -n "$window" ]] || fail "the window did not appear"
xdotool windowmove --sync "$window" 100 100
"$2" "$WORK/dropped" > "$WORK/target.out" 2> "$WORK/target.log" &
target_pid=$!
drop=$(timeout 30 xdotool search --sync --onlyvisible --name '^Drop target$' | head -1)
[[ -n "$drop" ]] || fail "the drop target did not appear"
xdotool windowmove --sync "$drop" 700 100
# The start-up refresh lists the song.
sleep 4
# The song's row, found from the window's own corner (the frame's title bar is not counted).
xdotool mousemove --window "$window" --sync 60 84
eval "$(xdotool getmouselocation --shell)"
row_x=$X
row_y=$Y
# Pressed on the row and moved away: a press on the selected row starts a drag (a click on it
# alone would start renaming it).
drag_out() {
  xdotool mousemove --sync "$row_x" "$row_y" mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $((row_x + step * 60)) $((row_y + step * 10))
    sleep 0.1
  done
  xdotool mousemove --sync 850 250
  sleep 0.5
  xdotool mouseup 1
}
xdotool click 1
sleep 0.8
# The first drag finds the song not yet received: the explorer receives it and says so.
drag_out
sleep 6
import -window root -crop 1000x520+90+90 "$SHOT"
kill -0 "$target_pid" 2> /dev/null || fail "the first drag was taken: $(cat "$WORK/target.out")"
# The second drag hands the received file over.
drag_out
for _ in $(seq 1 50); do kill -0 "$target_pid" 2> /dev/null || break; sleep 0.2; done
kill -0 "$target_pid" 2> /dev/null && fail "the drop target got no drop"
# The user ends the explorer: File, Exit.
xdotool mousemove --window "$window" --sync 200 180 click 1
sleep 0.5
xdotool key --clearmodifiers alt+f x
for _ in $(seq 1 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.2; done
kill -0 "$pid" 2> /dev/null && fail "the explorer did not end"
true
DRIVE
WORK="$work" SHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/drive.sh" \
  "$explorer" "$target" || fail "dragging out: $(cat "$work/explorer.log" "$work/target.log" 2> /dev/null)"
dropped="$(head -1 "$work/target.out")"
[[ "$(wc -l < "$work/target.out")" -eq 1 ]] || fail "dropped: $(cat "$work/target.out")"
case "$dropped" in
  "$work/run/playerexplorer-drag-"*"/Morning Song.mp3") ;;
  *) fail "the dropped file is not in the private folder: $dropped" ;;
esac
cmp "$work/Morning Song.mp3" "$work/dropped/Morning Song.mp3" || fail "the dropped file differs"
ls -d "$work/run/playerexplorer-drag-"* > /dev/null 2>&1 && fail "the private folder outlived the explorer"
[[ -s "$shot" ]] || fail "no screenshot"
echo "ok: dragged out to another program, screenshot $shot"
