#!/usr/bin/env bash
# plyr put and plyr move onto a simulated player whose image files cannot be written (no file of
# the process may grow, as on a full file system) fail with an error on every link, and the image
# stays clean without the file.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in fsck.fat mdir; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
head -c 100000 /dev/urandom > "$work/song.mp3"
"$plyr" --usb put "$work/song.mp3" > /dev/null 2>&1 || fail "put while the images can grow"
"$plyr" --usb ls --card > /dev/null 2>&1 || fail "ls of the card"  # makes the card's image
# Run by a shell whose files may not be written past 4 KiB: neither the journal of a change (a
# header and a page at least) nor the images past their boot sectors can be written.
full() { (trap '' XFSZ; ulimit -f 4; "$plyr" "$@"); }
for link in --ecp --usb; do
  if full "$link" put "$work/song.mp3" --as LOST.MP3 > /dev/null 2> "$work/err"; then
    fail "put $link succeeded onto a full image"
  fi
  [[ -s "$work/err" ]] || fail "put $link failed without a word"
  if full "$link" move --to-card SONG.MP3 > /dev/null 2> "$work/err"; then
    fail "move $link succeeded onto a full image"
  fi
  [[ -s "$work/err" ]] || fail "move $link failed without a word"
done
for image in "$work/player/internal.img" "$work/player/card.img"; do
  fsck.fat -n "$image" > "$work/fsck" 2>&1 || fail "$image is damaged: $(cat "$work/fsck")"
  mdir -i "$image" ::/ > "$work/mdir" 2> /dev/null || fail "mdir of $image"
  if grep -q "LOST" "$work/mdir"; then fail "$image holds the file it could not keep"; fi
done
mdir -i "$work/player/card.img" ::/ | grep -q "^SONG " && fail "the card holds the moved file"
"$plyr" --usb ls > "$work/ls" || fail "ls after the failures"
grep -q "song.mp3" "$work/ls" || fail "the earlier file is gone: $(cat "$work/ls")"
echo "put and move onto full images failed on both links"
