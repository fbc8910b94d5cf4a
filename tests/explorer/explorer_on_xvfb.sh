#!/usr/bin/env bash
# The real playerexplorer on a virtual X display, driven by keyboard as a user would: a song that
# plyr stored on the simulated player's card is listed, copied back to the PC with the same bytes,
# and a screenshot of the window is written (to $2, or into the work folder).
set -euo pipefail
explorer="$1"
plyr="$2"
shot="${3:-}"
source "$(dirname "$0")/xvfb_common.sh"
xvfb_test_setup
export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
mkdir -p "$work/back"

head -c 150000 /dev/urandom > "$work/Morning Song.mp3"
"$plyr" --usb put --card "$work/Morning Song.mp3" > /dev/null || fail "plyr put"
[[ -n "$shot" ]] || shot="$work/explorer.png"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
"$1" > "$WORK/explorer.log" 2>&1 &
pid=$!
trap 'kill $pid 2> /dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^ZEMO Brell MP3 Explorer$' | head -1)
[[ -n "$window" ]] || fail "the window did not appear"
xdotool windowfocus --sync "$window"
# Refresh from scratch (Ctrl+R) and give the listing time to arrive.
sleep 2
xdotool key --window "$window" --clearmodifiers ctrl+r
sleep 3
# Select the first file and copy it to the PC: File, Copy to, PC.
xdotool key --clearmodifiers Home space
sleep 0.5
xdotool key --clearmodifiers alt+f c p
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Copy to PC$' | head -1)
[[ -n "$dialog" ]] || fail "the save dialog did not appear"
sleep 0.5
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$WORK/back/copy.mp3"
xdotool key --clearmodifiers Return
for _ in $(seq 1 100); do
  [[ -s "$WORK/back/copy.mp3" ]] && break
  sleep 0.2
done
# The copy's closing pause, then the window as the user sees it afterwards.
sleep 5
import -window "$window" "$SHOT"
xdotool key --window "$window" --clearmodifiers alt+f x
for _ in $(seq 1 50); do kill -0 $pid 2> /dev/null || break; sleep 0.2; done
DRIVE
WORK="$work" SHOT="$shot" xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/drive.sh" "$explorer" \
  || fail "driving the explorer: $(cat "$work/explorer.log" 2> /dev/null)"
cmp "$work/Morning Song.mp3" "$work/back/copy.mp3" || fail "the copy to the PC differs"
[[ -s "$shot" ]] || fail "no screenshot"
echo "ok: listed, copied back, screenshot $shot"
