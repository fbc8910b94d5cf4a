#!/usr/bin/env bash
# plyr's file management against the built-in simulated player: mkdir, mv, reorder, rm and rmdir,
# checked with the outside FAT tools on the player's image files.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
have_tools() { command -v fsck.fat > /dev/null && command -v mdir > /dev/null; }
clean() { ! have_tools || fsck.fat -n "$1" > /dev/null || fail "fsck.fat finds $1 damaged"; }
listing() { mdir -i "$1" "$2" 2> /dev/null || true; }

head -c 20000 /dev/urandom > "$work/a song.mp3"
head -c 30000 /dev/urandom > "$work/b.mp3"

# A player with directories that lists them by path.
export PLYRLINK_DEVICE="sim:$work/klb,model=KLB,clock=virtual"
card="$work/klb/card.img"
"$plyr" --usb mkdir --card '/Live Recordings' > "$work/out" || fail "mkdir: $(cat "$work/out")"
"$plyr" --usb put --card --dir '/Live Recordings' "$work/a song.mp3" "$work/b.mp3" > /dev/null 2>&1 \
  || fail "put into the new directory"
# A second file of the same name in the directory is refused, named, from the directory's own
# listing.
if "$plyr" --usb put --card --dir '/Live Recordings' "$work/b.mp3" > /dev/null 2> "$work/err"; then
  fail "a second b.mp3 was put into the directory"
fi
grep -q 'b.mp3: \\Live Recordings\\b.mp3 in the card exists' "$work/err" \
  || fail "wrong refusal: $(cat "$work/err")"
"$plyr" --usb mv --card '/Live Recordings/a song.mp3' 'First song' > /dev/null || fail "mv"
"$plyr" --usb reorder --card '/Live Recordings/b.mp3' 2 > /dev/null || fail "reorder"
"$plyr" --usb ls --card '/Live Recordings' > "$work/ls" || fail "ls of the directory"
grep -q "First song.mp3" "$work/ls" || fail "ls does not show the new name: $(cat "$work/ls")"
grep -q "^.*b.mp3$" "$work/ls" || fail "ls does not show b.mp3: $(cat "$work/ls")"
clean "$card"
if have_tools; then
  listing "$card" '::/Live Recordings' > "$work/mdir"
  grep -q "FIRSTS~1 MP3 .* First song.mp3" "$work/mdir" \
    || fail "mdir does not show the new name: $(cat "$work/mdir")"
  [[ "$(grep -E '^(\.|B |FIRSTS)' "$work/mdir" | sed -n 3p)" == *b.mp3 ]] \
    || fail "b.mp3 is not third: $(cat "$work/mdir")"
  grep -q "a song.mp3" "$work/mdir" && fail "mdir still shows the old name"
  [[ "$(grep -c "b.mp3" "$work/mdir")" == 1 ]] || fail "b.mp3 is there twice: $(cat "$work/mdir")"
  mcopy -i "$card" '::/Live Recordings/First song.mp3' "$work/back.mp3"
  cmp "$work/a song.mp3" "$work/back.mp3" || fail "the renamed file holds other bytes"
fi

# Refused before the player is asked: another extension, a path as the new name, a bad name.
if "$plyr" --usb mv --card '/Live Recordings/b.mp3' 'b.wma' 2> "$work/err"; then
  fail "a rename to another extension was accepted"
fi
grep -q "Cannot change file extension" "$work/err" || fail "wrong refusal: $(cat "$work/err")"
if "$plyr" --usb mkdir --card '/bad?dir' 2> /dev/null; then fail "mkdir of '?' was accepted"; fi
if "$plyr" --usb rmdir --card '/Live Recordings' 2> /dev/null; then
  fail "a directory that holds files was removed"
fi

"$plyr" --usb rm --card '/Live Recordings/First song.mp3' > /dev/null || fail "rm"
"$plyr" --usb rm --card '/Live Recordings/b.mp3' > /dev/null || fail "rm of the second file"
if "$plyr" --usb rm --card '/Live Recordings/b.mp3' 2> /dev/null; then fail "rm of a missing file"; fi
"$plyr" --usb rmdir --card '/Live Recordings' > /dev/null || fail "rmdir"
clean "$card"
if have_tools; then
  listing "$card" '::/' > "$work/mdir"
  grep -q "Live Recordings" "$work/mdir" && fail "the directory is still there: $(cat "$work/mdir")"
fi

# A player that changes into a directory to list it: the path needs no closing backslash.
export PLYRLINK_DEVICE="sim:$work/qx48,model=QX-48V,clock=virtual"
"$plyr" --usb mkdir --card '/MUSIC' > /dev/null || fail "mkdir on the QX-48V"
"$plyr" --usb put --card --dir '/MUSIC' "$work/b.mp3" > /dev/null 2>&1 || fail "put into /MUSIC"
"$plyr" --usb ls --card '/MUSIC' > "$work/ls" || fail "ls /MUSIC"
grep -q "b.mp3" "$work/ls" || fail "ls /MUSIC does not show b.mp3: $(cat "$work/ls")"
"$plyr" --usb ls --card > "$work/ls" || fail "ls of the root"
grep -q "MUSIC" "$work/ls" || fail "the root does not show MUSIC: $(cat "$work/ls")"
grep -q "b.mp3" "$work/ls" && fail "the root shows the file of /MUSIC: $(cat "$work/ls")"
clean "$work/qx48/card.img"

# A player without directories refuses mkdir without asking it.
export PLYRLINK_DEVICE="sim:$work/qx63,model=QX-63,clock=virtual"
if "$plyr" --usb mkdir '/MUSIC' 2> "$work/err"; then fail "mkdir on a player without directories"; fi
grep -q "keeps no directories" "$work/err" || fail "wrong refusal: $(cat "$work/err")"
"$plyr" --usb put "$work/b.mp3" > /dev/null 2>&1 || fail "put on the QX-63"
"$plyr" --usb mv b.mp3 'Second song' > /dev/null || fail "mv on the QX-63"
"$plyr" --usb rm 'Second song.mp3' > /dev/null || fail "rm on the QX-63"
clean "$work/qx63/internal.img"
echo "plyr file management passed"
