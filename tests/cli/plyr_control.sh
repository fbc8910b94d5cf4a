#!/usr/bin/env bash
# plyr as a container of the control against the built-in simulated player: registration,
# format, move between the memories, song information and the communication options, checked
# with the outside FAT tools on the player's image files.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
export PLYRLINK_REGISTRY="$work/registry/registry.ini"
export MTOOLS_SKIP_CHECK=1
internal="$work/player/internal.img"
card="$work/player/card.img"
fail() { echo "FAIL: $*" >&2; exit 1; }
have_tools() { command -v fsck.fat > /dev/null && command -v mdir > /dev/null; }
clean() { ! have_tools || fsck.fat -n "$1" > /dev/null || fail "fsck.fat finds $1 damaged"; }
# Runs plyr and expects it to fail with the given status.
fails_with() {
  local want="$1"
  shift
  local status=0
  "$plyr" "$@" > "$work/out" 2> "$work/err" < /dev/null || status=$?
  [[ "$status" == "$want" ]] || fail "plyr $* ended with $status, not $want: $(cat "$work/err")"
}

# A song with an ID3v1 tag at its end: title, artist, album, year, comment, genre.
id3_song() {
  head -c 20000 /dev/urandom > "$1"
  printf 'TAG%-30s%-30s%-30s%-4s%-30s\377' "$2" "$3" "$4" 2003 "" >> "$1"
}

# Registration: the control's entries name its ProgID and library, plyr creates the control
# through them, and unregister takes them out again.
"$plyr" register > "$work/out" || fail "register: $(cat "$work/out")"
grep -q "PLYRLINK.PlyrlinkCtrl.1" "$PLYRLINK_REGISTRY" || fail "no ProgID in the registry file"
grep -q "libplyrlink" "$PLYRLINK_REGISTRY" || fail "no library in the registry file"
"$plyr" --usb info > "$work/info" || fail "info through the registered control"
grep -q "Player model *QX-48V" "$work/info" || fail "info: $(cat "$work/info")"
cp "$PLYRLINK_REGISTRY" "$work/registered.ini"
sed -i "s|=.*libplyrlink[^ ]*\$|=$work/missing/libplyrlink.so|" "$PLYRLINK_REGISTRY"
fails_with 1 --usb info
grep -q "unable to create the control" "$work/err" || fail "a broken entry was not used: $(cat "$work/err")"
cp "$work/registered.ini" "$PLYRLINK_REGISTRY"
"$plyr" unregister > /dev/null || fail "unregister"
if grep -q "PLYRLINK.PlyrlinkCtrl.1" "$PLYRLINK_REGISTRY" 2> /dev/null; then
  fail "the ProgID is still registered"
fi
"$plyr" --usb info > /dev/null || fail "info with the unregistered control"

# Bad arguments end with status 2 before the player is reached.
fails_with 2 --usb --retry -1 status
fails_with 2 --usb move song.mp3
# An option of the simulated device that it does not know is named, and no device is used.
PLYRLINK_DEVICE="sim:$work/player,clok=virtual" fails_with 1 --usb info
grep -q "unknown option 'clok=virtual'" "$work/err" \
  || fail "the unknown option was not named: $(cat "$work/err")"
# A directory the player does not have is the player's refusal.
fails_with 1 --usb ls --card '/MUSIC'

# Format: refused without a terminal unless --yes; afterwards the memory is empty and sound.
head -c 50000 /dev/urandom > "$work/a.mp3"
for memory in --internal --card; do
  "$plyr" --usb put "$memory" "$work/a.mp3" > /dev/null 2>&1 || fail "put $memory"
  fails_with 2 --usb format "$memory"
  grep -q -- "--yes" "$work/err" || fail "the refusal does not name --yes: $(cat "$work/err")"
  "$plyr" --usb ls "$memory" | grep -q "a.mp3" || fail "a refused format changed $memory"
  "$plyr" --usb format "$memory" --yes > /dev/null || fail "format $memory --yes"
  "$plyr" --usb ls "$memory" > "$work/ls" 2> "$work/summary" || fail "ls $memory after format"
  [[ ! -s "$work/ls" ]] || fail "$memory is not empty after format: $(cat "$work/ls")"
  grep -q "^0 entries" "$work/summary" || fail "ls $memory: $(cat "$work/summary")"
done
# On a terminal format asks first: anything but y keeps the files.
if command -v script > /dev/null; then
  on_terminal() { echo "$1" | script -qec "'$plyr' --usb format" /dev/null > "$work/out" 2>&1; }
  "$plyr" --usb put "$work/a.mp3" > /dev/null 2>&1 || fail "put before asking"
  if on_terminal n; then fail "format went on after no"; fi
  grep -q "\[y/N\]" "$work/out" || fail "format did not ask: $(cat "$work/out")"
  "$plyr" --usb ls | grep -q "a.mp3" || fail "format after no changed the memory"
  on_terminal y || fail "format after yes: $(cat "$work/out")"
  "$plyr" --usb ls 2>&1 > /dev/null | grep -q "^0 entries" || fail "format after yes left files"
fi
clean "$internal"
clean "$card"
if have_tools; then
  for image in "$internal" "$card"; do
    if mdir -i "$image" ::/ 2> /dev/null | grep -qi "a *mp3"; then fail "mdir still shows a.mp3"; fi
  done
fi

# Move to the card through the control's transfer: the card holds the same bytes under the
# file's 8.3 name; the internal memory keeps its copy.
head -c 40000 /dev/urandom > "$work/moved.mp3"
"$plyr" --usb put "$work/moved.mp3" > /dev/null 2>&1 || fail "put for move"
"$plyr" --usb move moved.mp3 --to-card > "$work/out" || fail "move --to-card: $(cat "$work/out")"
"$plyr" --usb ls --card | grep -q " 40000  MOVED.MP3 " || fail "ls --card does not show the moved file"
"$plyr" --usb ls | grep -q "moved.mp3" || fail "the internal memory lost the file"
clean "$card"
if have_tools; then
  mdir -i "$card" ::/ | grep -q "^MOVED *MP3 *40000" || fail "mdir does not show the moved file"
  mcopy -n -i "$card" "::/MOVED.MP3" "$work/from-card.mp3"
  cmp "$work/moved.mp3" "$work/from-card.mp3" || fail "the card holds other bytes"
fi
fails_with 1 --usb move moved.mp3 --to-card
fails_with 1 --usb move absent.mp3 --to-card

# Song information: a model that asks the player about its .SM3 songs (MP3 data), whose ID3
# tag the player reads; any other file gives its own name as the title.
sm2="sim:$work/sm2,model=QX-48VSM2,clock=virtual"
id3_song "$work/night.sm3" "Night Drive" "The Examples" "Test Album"
cp "$work/night.sm3" "$work/plain.mp3"
for memory in --internal --card; do
  for file in night.sm3 plain.mp3; do
    PLYRLINK_DEVICE="$sm2" "$plyr" --usb put "$memory" "$work/$file" \
      > /dev/null 2>&1 || fail "put $memory $file"
  done
  PLYRLINK_DEVICE="$sm2" "$plyr" --usb info --song night.sm3 "$memory" \
    > "$work/song" || fail "info --song $memory"
  for line in "Title *Night Drive" "Album *Test Album" "Artist *The Examples"; do
    grep -q "^$line\$" "$work/song" || fail "info --song $memory lacks $line: $(cat "$work/song")"
  done
  PLYRLINK_DEVICE="$sm2" "$plyr" --usb info --song plain.mp3 "$memory" \
    > "$work/song" || fail "info --song $memory plain.mp3"
  for line in "Title *plain.mp3" "Album *-" "Artist *-"; do
    grep -q "^$line\$" "$work/song" || fail "info --song $memory lacks $line: $(cat "$work/song")"
  done
done

# Messages and message boxes of the control are shown with -v only: the QX-48V puts a title
# image before each song and, without the image library, says so in a message box. Progress
# is one plain line without a terminal.
head -c 30000 /dev/urandom > "$work/note.mp3"
"$plyr" --usb -v put "$work/note.mp3" > /dev/null 2> "$work/err" || fail "put -v"
grep -q "^plyr: note: the title-image library" "$work/err" || fail "no note: $(cat "$work/err")"
grep -q "^Sending" "$work/err" || fail "no message: $(cat "$work/err")"
grep -q "^note.mp3: sent 30.0 kB" "$work/err" || fail "no progress line: $(cat "$work/err")"
"$plyr" --usb put --as quiet.mp3 "$work/note.mp3" > /dev/null 2> "$work/err" || fail "put"
if grep -q "title-image\|Sending" "$work/err"; then fail "messages without -v: $(cat "$work/err")"; fi

# A directory that is not there is named before the player is asked to change into it.
fails_with 1 --usb -v --retry 2 ls /NOPE
grep -q "no directory .NOPE in the internal memory" "$work/err" || fail "ls /NOPE: $(cat "$work/err")"
# A refusal of the player reaches the user as the control's error text. (Commands hold one link
# for their whole run, in which the control makes no further attempts: --retry is checked on the
# property in cli_tests.)
touch "$work/player/card.protected"
fails_with 1 --usb --retry 2 put --card "$work/note.mp3" --as protected.mp3
rm "$work/player/card.protected"
grep -q "plyr: error 103: Write protection is detected." "$work/err" \
  || fail "no error text: $(cat "$work/err")"
echo "plyr as a container passed"
