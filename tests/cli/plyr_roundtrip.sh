#!/usr/bin/env bash
# plyr against the built-in simulated player: put, ls, get and verify, checked with the outside
# FAT tools on the player's image files.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
export MTOOLS_SKIP_CHECK=1
# Temporary files of the control and of plyr go here, and none may be left at the end.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

head -c 300000 /dev/urandom > "$work/my song.mp3"
touch -d '2003-05-17 13:45:30' "$work/my song.mp3"

# A name the player's FAT cannot hold is refused before anything is sent.
if "$plyr" --usb put --as 'bad?name.mp3' "$work/my song.mp3" 2> "$work/err"; then
  fail "a name with '?' was accepted"
fi
grep -q "'?'" "$work/err" || fail "the refusal does not name the character: $(cat "$work/err")"
[[ ! -e "$work/player/internal.img" ]] || fail "the player was reached for a refused name"

"$plyr" --usb put --verify "$work/my song.mp3" > "$work/out" || fail "put: $(cat "$work/out")"
grep -q "verified my song.mp3" "$work/out" || fail "put --verify did not verify"

"$plyr" --usb ls > "$work/ls" || fail "ls"
grep -q "2003-05-17 13:45:30 *300000 *MY_SONG.MP3 *my song.mp3" "$work/ls" \
  || fail "ls does not show the file: $(cat "$work/ls")"

mkdir "$work/back"
"$plyr" --usb get 'my song.mp3' "$work/back" > /dev/null || fail "get"
# A target named without a folder lands in the current one.
(cd "$work" && "$plyr" --usb get 'my song.mp3' here.mp3 > /dev/null) || fail "get into a bare name"
[[ -f "$work/here.mp3" ]] || fail "get into a bare name left no file"
cmp "$work/my song.mp3" "$work/back/my song.mp3" || fail "the file came back different"
[[ "$(stat -c %Y "$work/back/my song.mp3")" == "$(stat -c %Y "$work/my song.mp3")" ]] \
  || fail "the received file does not carry the player's date"

# A get that fails leaves nothing behind that looks complete.
if "$plyr" --usb get 'missing.mp3' "$work/back/missing.mp3" 2> /dev/null; then
  fail "get of a missing file succeeded"
fi
[[ -z "$(ls -A "$work/back" | grep -v '^my song.mp3$')" ]] || fail "a failed get left a file"

# --wav: a voice recording becomes a WAV file named by the conversion, any other file comes as
# it is, and nothing else is left in the folder, not even after a failure.
{ head -c 512 /dev/zero | tr '\0' '\125'; printf '\002\262\054\011\010\007\006'; } > "$work/voice1.sc4"
"$plyr" --usb put "$work/voice1.sc4" > /dev/null 2>&1 || fail "put of the voice recording"
mkdir "$work/wav"
"$plyr" --usb get --wav voice1.sc4 "$work/wav" > /dev/null || fail "get --wav of the recording"
"$plyr" --usb get --wav 'my song.mp3' "$work/wav" > /dev/null || fail "get --wav of a song"
if "$plyr" --usb get --wav missing.sc4 "$work/wav" 2> /dev/null; then fail "get --wav of a missing file"; fi
[[ "$(LC_ALL=C ls -A "$work/wav" | tr '\n' ' ')" == "VOICE1.WAV my song.mp3 " ]] \
  || fail "get --wav left other files: $(ls -A "$work/wav")"
cmp "$work/my song.mp3" "$work/wav/my song.mp3" || fail "get --wav changed a song"
[[ "$(stat -c %s "$work/wav/VOICE1.WAV")" == 55 ]] || fail "the WAV file is not header and data"
cmp <(tail -c 7 "$work/voice1.sc4") <(tail -c 7 "$work/wav/VOICE1.WAV") \
  || fail "the WAV file holds other data"
[[ "$(head -c 4 "$work/wav/VOICE1.WAV")" == RIFF ]] || fail "the WAV file has no RIFF header"

# Nothing is lost on failure: a get that fails leaves the file it was to replace as it was, and a
# conversion of a file that holds no recording leaves every file as it was, its own source too.
mkdir "$work/keep"
printf precious > "$work/keep/keep.mp3"
if "$plyr" --usb get missing.mp3 "$work/keep/keep.mp3" 2> /dev/null; then fail "get of a missing file"; fi
if "$plyr" --usb get --wav missing.sc4 "$work/keep/keep.mp3" 2> /dev/null; then
  fail "get --wav of a missing file"
fi
head -c 3003 /dev/zero | tr '\0' '\125' > "$work/keep/notvoice.sc4"
cp "$work/keep/notvoice.sc4" "$work/keep/REC.WAV"
printf kept > "$work/keep/KEEP.WAV"
if "$plyr" sc4towav "$work/keep/notvoice.sc4" "$work/keep/keep.wav" 2> /dev/null; then
  fail "sc4towav of a file without a recording succeeded"
fi
if "$plyr" sc4towav "$work/keep/REC.WAV" 2> /dev/null; then fail "sc4towav of REC.WAV succeeded"; fi
[[ "$(cat "$work/keep/keep.mp3")" == precious ]] || fail "a failed get changed keep.mp3"
[[ "$(cat "$work/keep/KEEP.WAV")" == kept ]] || fail "a failed sc4towav changed KEEP.WAV"
cmp "$work/keep/notvoice.sc4" "$work/keep/REC.WAV" || fail "sc4towav changed its own source"
[[ "$(LC_ALL=C ls -A "$work/keep" | tr '\n' ' ')" == "KEEP.WAV REC.WAV keep.mp3 notvoice.sc4 " ]] \
  || fail "failures left other files: $(ls -A "$work/keep")"
# A recording replaces the WAV file of its name once it is converted.
"$plyr" sc4towav "$work/voice1.sc4" "$work/keep/keep.wav" || fail "sc4towav of a recording"
cmp "$work/wav/VOICE1.WAV" "$work/keep/KEEP.WAV" || fail "sc4towav wrote other bytes than get --wav"
[[ "$(LC_ALL=C ls -A "$work/keep" | tr '\n' ' ')" == "KEEP.WAV REC.WAV keep.mp3 notvoice.sc4 " ]] \
  || fail "sc4towav left other files: $(ls -A "$work/keep")"
[[ -z "$(ls -A "$TMPDIR")" ]] || fail "temporary files were left: $(ls -A "$TMPDIR")"

# The outside tools agree with what the player keeps.
if command -v fsck.fat > /dev/null; then
  fsck.fat -n "$work/player/internal.img" > /dev/null || fail "fsck.fat finds the volume damaged"
  mcopy -i "$work/player/internal.img" "::/my song.mp3" "$work/mtools.mp3"
  cmp "$work/my song.mp3" "$work/mtools.mp3" || fail "mcopy gives other bytes"
fi
echo "plyr round trip passed"
