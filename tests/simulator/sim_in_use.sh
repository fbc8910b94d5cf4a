#!/usr/bin/env bash
# Two plyr processes started together on one simulated player, ten times: each time one puts its
# file and the other is told at once that the player is in use, naming the first one's pid; the
# image is clean for fsck.fat and holds the winner's file byte for byte.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in fsck.fat mcopy mdel; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

export PLYRLINK_DEVICE="sim:$work/player"
image="$work/player/internal.img"
head -c 3000000 /dev/urandom > "$work/first.bin"
head -c 3000000 /dev/urandom > "$work/second.bin"
for ((round = 0; round < 10; round++)); do
  link=()
  ((round % 2)) && link=(--usb)  # the parallel port, then USB
  "$plyr" "${link[@]}" put "$work/first.bin" --as SONG.BIN > /dev/null 2> "$work/err.first" &
  first=$!
  "$plyr" "${link[@]}" put "$work/second.bin" --as SONG.BIN > /dev/null 2> "$work/err.second" &
  second=$!
  status_first=0
  wait "$first" || status_first=$?
  status_second=0
  wait "$second" || status_second=$?

  if ((status_first == 0 && status_second != 0)); then
    winner=first loser=second winner_pid=$first
  elif ((status_second == 0 && status_first != 0)); then
    winner=second loser=first winner_pid=$second
  else
    fail "round $round: exit statuses $status_first and $status_second:" \
      "$(cat "$work/err.first" "$work/err.second")"
  fi
  grep -q "the player is in use by another program (pid $winner_pid)" "$work/err.$loser" \
    || fail "round $round: the $loser plyr said: $(cat "$work/err.$loser")"
  fsck.fat -n "$image" > "$work/fsck" 2>&1 || fail "round $round: damaged: $(cat "$work/fsck")"
  rm -f "$work/back.bin"
  mcopy -n -i "$image" ::/SONG.BIN "$work/back.bin" || fail "round $round: no file on the player"
  cmp -s "$work/$winner.bin" "$work/back.bin" || fail "round $round: not the $winner plyr's file"
  mdel -i "$image" ::/SONG.BIN
done
echo "10 rounds: one plyr put its file, the other found the player in use"
