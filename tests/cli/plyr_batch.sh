#!/usr/bin/env bash
# plyr's commands on many files at once against the built-in simulated player: an album folder
# sent with put -r, listed, fetched back with get -r, sent again with --skip-existing, wildcards,
# rm of several names, and the errors that name what is missing; checked with the outside FAT
# tools on the player's image files.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
# The player's code page for the accented names.
export PLYRLINK_CODEPAGE=CP1252
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
have_tools() { command -v fsck.fat > /dev/null && command -v mdir > /dev/null; }
clean() { ! have_tools || fsck.fat -n "$1" > /dev/null || fail "fsck.fat finds $1 damaged"; }
listing() { mdir -i "$1" "$2" 2> /dev/null || true; }
# The number of times the control opened the link during the last command (from -v).
connects() { grep -c "^Connecting" "$1" || true; }

album="Fiesta 2024"
names=("Café del Mar.mp3" "Señor.mp3" "Über.mp3" "Ça va.mp3" "Façade.mp3" "Niño.mp3"
       "Crème brûlée.mp3" "Déjà vu.mp3" "Öl.mp3" "Año nuevo.mp3" "À la carte.mp3" "Résumé.mp3")
mkdir "$work/$album"
size=4000
for name in "${names[@]}"; do
  head -c "$size" /dev/urandom > "$work/$album/$name"
  size=$((size + 1500))
done

export PLYRLINK_DEVICE="sim:$work/klb,model=KLB,clock=virtual"
card="$work/klb/card.img"

# The whole album in one command and one held link: the directory is made, every file sent.
"$plyr" -v --usb put -r --card "$work/$album" > "$work/out" 2> "$work/err" \
  || fail "put -r: $(cat "$work/err")"
grep -q "^12 sent, 0 skipped (exists), 0 failed$" "$work/err" \
  || fail "put -r summary: $(cat "$work/err")"
[[ "$(grep -c "status" "$work/err")" == 1 ]] || fail "put -r read the status more than once: $(cat "$work/err")"
[[ "$(grep -c '^put ' "$work/out")" == 12 ]] || fail "put -r did not report 12 files: $(cat "$work/out")"
grep -q "^put .*/Señor.mp3 as \\\\$album\\\\Señor.mp3$" "$work/out" \
  || fail "put -r does not name the stored file: $(cat "$work/out")"
clean "$card"
if have_tools; then
  listing "$card" "::/$album" > "$work/mdir"
  for name in "${names[@]}"; do
    grep -qF "$name" "$work/mdir" || fail "mdir does not show $name: $(cat "$work/mdir")"
  done
fi

# Listed back: every name with its size.
"$plyr" --usb ls --card "/$album" > "$work/ls" || fail "ls of the album"
size=4000
for name in "${names[@]}"; do
  grep -qE " $size .*$name\$" "$work/ls" || fail "ls does not show $name of $size bytes: $(cat "$work/ls")"
  size=$((size + 1500))
done

# Back to the PC in one command: a folder of the album's name with the same bytes.
mkdir "$work/back"
"$plyr" -v --usb get -r --card "/$album" "$work/back" > "$work/out" 2> "$work/err" \
  || fail "get -r: $(cat "$work/err")"
grep -q "^12 received, 0 skipped (exists), 0 failed$" "$work/err" \
  || fail "get -r summary: $(cat "$work/err")"
[[ "$(connects "$work/err")" == 1 ]] || fail "get -r connected $(connects "$work/err") times"
for name in "${names[@]}"; do
  cmp "$work/$album/$name" "$work/back/$album/$name" || fail "$name came back different"
done
[[ "$(ls -A "$work/back/$album" | wc -l)" == 12 ]] || fail "get -r left other files: $(ls -A "$work/back/$album")"

# Again with --skip-existing: nothing is sent, the card is not written, one link for it all.
cp "$card" "$work/card.before"
"$plyr" -v --usb put -r --card --skip-existing "$work/$album" > "$work/out" 2> "$work/err" \
  || fail "put -r --skip-existing: $(cat "$work/err")"
grep -q "^0 sent, 12 skipped (exists), 0 failed$" "$work/err" \
  || fail "put -r --skip-existing summary: $(cat "$work/err")"
[[ "$(connects "$work/err")" == 1 ]] || fail "put -r --skip-existing connected $(connects "$work/err") times"
cmp -s "$card" "$work/card.before" || fail "put --skip-existing changed the card"

# Without --skip-existing an existing name is refused and named; the batch goes on to the end.
head -c 7000 /dev/urandom > "$work/Extra.mp3"
if "$plyr" --usb put --card --dir "/$album" "$work/$album/Über.mp3" "$work/Extra.mp3" \
    > "$work/out" 2> "$work/err"; then
  fail "put over an existing name succeeded"
fi
grep -q "Über.mp3 .*exists" "$work/err" || fail "the refusal does not name the file: $(cat "$work/err")"
grep -q "^1 sent, 0 skipped (exists), 1 failed$" "$work/err" || fail "summary: $(cat "$work/err")"
grep -q "^put .*Extra.mp3" "$work/out" || fail "the batch stopped at the refused file"
# --force replaces it.
head -c 9000 /dev/urandom > "$work/Über.mp3"
"$plyr" --usb put --card --force --dir "/$album" "$work/Über.mp3" > /dev/null 2> "$work/err" \
  || fail "put --force: $(cat "$work/err")"
if have_tools; then
  mcopy -n -i "$card" "::/$album/Über.mp3" "$work/mtools.mp3"
  cmp "$work/Über.mp3" "$work/mtools.mp3" || fail "put --force did not replace the file"
fi
clean "$card"

# get refuses to replace a PC file that differs, skips one that is the same, --force replaces.
if "$plyr" --usb get --card "/$album/Über.mp3" "/$album/Señor.mp3" "$work/back/$album" \
    > "$work/out" 2> "$work/err"; then
  fail "get over a PC file that differs succeeded"
fi
grep -q "Über.mp3 exists on the PC and differs" "$work/err" || fail "get refusal: $(cat "$work/err")"
grep -q "^0 received, 1 skipped (exists), 1 failed$" "$work/err" || fail "get summary: $(cat "$work/err")"
"$plyr" --usb get --card --force "/$album/Über.mp3" "$work/back/$album" > /dev/null 2>&1 \
  || fail "get --force"
cmp "$work/Über.mp3" "$work/back/$album/Über.mp3" || fail "get --force did not replace the file"

# Wildcards, quoted, matched without regard to case against the listing.
mkdir "$work/wild"
"$plyr" --usb get --card "/$album/c*.MP3" "$work/wild" > /dev/null 2> "$work/err" \
  || fail "wildcard get: $(cat "$work/err")"
[[ "$(LC_ALL=C ls "$work/wild" | tr '\n' '|')" == "Café del Mar.mp3|Crème brûlée.mp3|" ]] \
  || fail "wildcard get fetched: $(ls "$work/wild")"
cmp "$work/$album/Café del Mar.mp3" "$work/wild/Café del Mar.mp3" || fail "wildcard get bytes"

# rm of three names in one command.
"$plyr" -v --usb rm --card "/$album/Öl.mp3" "/$album/Niño.mp3" "/$album/Résumé.mp3" \
  > "$work/out" 2> "$work/err" || fail "rm of three: $(cat "$work/err")"
grep -q "^3 removed, 0 skipped (exists), 0 failed$" "$work/err" || fail "rm summary: $(cat "$work/err")"
[[ "$(connects "$work/err")" == 1 ]] || fail "rm of three connected $(connects "$work/err") times"
clean "$card"
if have_tools; then
  listing "$card" "::/$album" > "$work/mdir"
  for gone in "Öl.mp3" "Niño.mp3" "Résumé.mp3"; do
    grep -qF "$gone" "$work/mdir" && fail "$gone is still there"
  done
  grep -qF "Señor.mp3" "$work/mdir" || fail "rm removed another file: $(cat "$work/mdir")"
fi

# rm with a wildcard: every name with an é, whatever its case, and nothing else.
"$plyr" --usb rm --card "/$album/*É*" > "$work/out" 2> "$work/err" || fail "rm '*É*': $(cat "$work/err")"
grep -q "^3 removed, 0 skipped (exists), 0 failed$" "$work/err" || fail "rm '*É*' summary: $(cat "$work/err")"
if have_tools; then
  listing "$card" "::/$album" > "$work/mdir"
  for gone in "Café del Mar.mp3" "Crème brûlée.mp3" "Déjà vu.mp3"; do
    grep -qF "$gone" "$work/mdir" && fail "$gone is still there"
  done
  grep -qF "Façade.mp3" "$work/mdir" || fail "rm '*É*' removed Façade.mp3"
fi

# Errors name the object: a missing file, a missing directory, a directory that holds files.
if "$plyr" --usb rm --card "/$album/Öl.mp3" 2> "$work/err"; then fail "rm of a missing file"; fi
grep -q "no file \\\\$album\\\\Öl.mp3 in the card" "$work/err" || fail "rm missing: $(cat "$work/err")"
if "$plyr" --usb rmdir --card "/$album" 2> "$work/err"; then fail "rmdir of a full directory"; fi
grep -q "is not empty" "$work/err" || fail "rmdir not empty: $(cat "$work/err")"
if "$plyr" --usb rmdir --card "/Nothing here" 2> "$work/err"; then fail "rmdir of a missing one"; fi
grep -q "no directory \\\\Nothing here in the card" "$work/err" || fail "rmdir missing: $(cat "$work/err")"
if "$plyr" --usb get --card "/Nothing here/x.mp3" "$work" 2> "$work/err"; then fail "get from a missing directory"; fi
grep -q "no directory \\\\Nothing here in the card" "$work/err" || fail "get missing dir: $(cat "$work/err")"

# mkdir -p makes the directories above and takes one that is there.
"$plyr" --usb mkdir -p --card "/Live/2024/June" > "$work/out" || fail "mkdir -p"
[[ "$(grep -c '^made directory' "$work/out")" == 3 ]] || fail "mkdir -p made: $(cat "$work/out")"
"$plyr" --usb mkdir -p --card "/Live/2024" > /dev/null || fail "mkdir -p of an existing one"
clean "$card"
if have_tools; then
  listing "$card" "::/Live/2024" | grep -q "June" || fail "mdir does not show /Live/2024/June"
fi

# The name check looks at the target directory: the root's song.mp3 does not block /MUSIC's.
head -c 5000 /dev/urandom > "$work/song.mp3"
"$plyr" --usb put --card "$work/song.mp3" > /dev/null 2>&1 || fail "put song.mp3 into the root"
"$plyr" --usb mkdir --card /MUSIC > /dev/null || fail "mkdir /MUSIC"
"$plyr" --usb put --card --dir /MUSIC "$work/song.mp3" > "$work/out" 2> "$work/err" \
  || fail "put --dir /MUSIC was refused: $(cat "$work/err")"
if have_tools; then
  listing "$card" "::/MUSIC" | grep -q "song.mp3" || fail "/MUSIC does not hold song.mp3"
fi

# A batch larger than the free space is refused with the figures before anything is sent.
truncate -s 40M "$work/big.mp3"
cp "$card" "$work/card.before"
if "$plyr" --usb put --card "$work/Extra.mp3" "$work/big.mp3" 2> "$work/err"; then
  fail "a batch larger than the card was accepted"
fi
grep -q "need 4[0-9].[0-9] MB, 33.[0-9] MB free on the card; nothing was sent" "$work/err" || fail "no figures: $(cat "$work/err")"
cmp -s "$card" "$work/card.before" || fail "a file was sent although the batch does not fit"

# Names the player cannot store are all named before anything is sent; the rest goes on.
head -c 3000 /dev/urandom > "$work/bad?one.mp3"
head -c 3000 /dev/urandom > "$work/Ŝtono.mp3"
: > "$work/empty.mp3"
cp "$card" "$work/card.before"
if "$plyr" --usb put --card --stop-on-error "$work/bad?one.mp3" "$work/Ŝtono.mp3" "$work/empty.mp3" \
    "$work/Extra.mp3" > /dev/null 2> "$work/err"; then
  fail "a batch of bad names succeeded"
fi
grep -q "bad?one.mp3: .*'?'" "$work/err" || fail "the '?' name is not named: $(cat "$work/err")"
grep -q "Ŝtono.mp3: .*'Ŝ'.*CP1252" "$work/err" || fail "the code page problem: $(cat "$work/err")"
grep -q "empty.mp3: the file is empty" "$work/err" || fail "the empty file: $(cat "$work/err")"
cmp -s "$card" "$work/card.before" || fail "--stop-on-error sent a file after refusals"

# A name longer than the player keeps is refused before anything is sent, with the limit; a
# name the player keeps under an 8.3 name of its own is named and verified as stored.
export PLYRLINK_DEVICE="sim:$work/qx63,model=QX-63,clock=virtual"
long="$(printf 'L%.0s' {1..84}).mp3"
head -c 6000 /dev/urandom > "$work/$long"
if "$plyr" --usb put "$work/$long" > "$work/out" 2> "$work/err"; then fail "put of an 88-character name"; fi
grep -q "the name is 88 characters long; the player keeps names of at most 80" "$work/err" \
  || fail "the long name's refusal: $(cat "$work/err")"
have_tools && { listing "$work/qx63/internal.img" "::/" | grep -q "LLLL" && fail "the long name was sent"; }
near="$(printf 'N%.0s' {1..60}).mp3"
head -c 6000 /dev/urandom > "$work/$near"
"$plyr" --usb put --verify "$work/$near" > "$work/out" 2> "$work/err" \
  || fail "put --verify of a long name: $(cat "$work/err")"
stored="$(sed -n 's/^put .* as //p' "$work/out")"
[[ -n "$stored" ]] || fail "put names no stored name: $(cat "$work/out")"
grep -qxF "verified $stored" "$work/out" || fail "verify checked another name: $(cat "$work/out")"
if have_tools; then
  listing "$work/qx63/internal.img" "::/" | grep -qF "$stored" || fail "mdir does not show $stored"
fi
clean "$work/qx63/internal.img"
# info --song of a missing file fails and names it; move says that it copies.
if "$plyr" --usb info --song /missing.mp3 2> "$work/err"; then fail "info --song of a missing file"; fi
grep -q "no file \\\\missing.mp3 in the internal memory" "$work/err" \
  || fail "info --song missing: $(cat "$work/err")"
"$plyr" --usb move "$stored" --to-card > "$work/out" 2> /dev/null || fail "move --to-card"
grep -q "^copied .* to the card (the internal memory keeps its copy)$" "$work/out" \
  || fail "move does not say it copied: $(cat "$work/out")"
# A player without directories takes a folder's files into the root, and says so.
"$plyr" --usb put -r "$work/$album" > /dev/null 2> "$work/err" || fail "put -r on the QX-63: $(cat "$work/err")"
grep -q "the QX-63 keeps no directories: the files go into the root of the internal memory" \
  "$work/err" || fail "put -r on the QX-63 does not say where the files went: $(cat "$work/err")"
if have_tools; then
  listing "$work/qx63/internal.img" "::/" | grep -qF "Crème brûlée.mp3" || fail "the root lacks the album"
fi
clean "$work/qx63/internal.img"

# Two player names that become one PC name in another code page are both received, the second
# under a name of its own; nothing is skipped.
export PLYRLINK_DEVICE="sim:$work/korean,model=KLB,clock=virtual"
head -c 3000 /dev/urandom > "$work/노래.mp3"
head -c 4000 /dev/urandom > "$work/가요.mp3"
PLYRLINK_CODEPAGE=CP949 "$plyr" --usb put "$work/노래.mp3" "$work/가요.mp3" > /dev/null 2>&1 \
  || fail "put of Korean names in CP949"
mkdir "$work/korean-back"
"$plyr" --usb get "/*.mp3" "$work/korean-back" > "$work/out" 2> "$work/err" \
  || fail "get of names that collide on the PC: $(cat "$work/err")"
[[ $(find "$work/korean-back" -type f | wc -l) == 2 ]] \
  || fail "get kept $(find "$work/korean-back" -type f | wc -l) of 2 files: $(cat "$work/err")"
grep -q "since another file of the player takes" "$work/err" || fail "no word on the new name: $(cat "$work/err")"
grep -q "2 received" "$work/err" || fail "the summary: $(cat "$work/err")"
# A part folder left by a get that was killed goes at the next get into that folder; one of a
# process that still runs stays.
sh -c 'exit 0' &
dead=$!
wait "$dead"
mkdir -m 700 "$work/korean-back/.x.mp3.part-$dead-abcdef" "$work/korean-back/.y.mp3.part-$$-abcdef"
"$plyr" --usb get --force "/*.mp3" "$work/korean-back" > /dev/null 2>&1 || fail "get --force"
[[ ! -e "$work/korean-back/.x.mp3.part-$dead-abcdef" ]] || fail "the dead get's part folder stayed"
[[ -d "$work/korean-back/.y.mp3.part-$$-abcdef" ]] || fail "a live process's part folder went"
# Arguments that name nothing, and one file named twice.
if "$plyr" --usb put "" 2> "$work/err"; then fail "put of an empty name"; fi
grep -q "an empty file name" "$work/err" || fail "put \"\": $(cat "$work/err")"
head -c 2000 /dev/urandom > "$work/twice.mp3"
"$plyr" --usb put "$work/twice.mp3" "$work/twice.mp3" > "$work/out" 2> "$work/err" && fail "put a a succeeded"
grep -q "goes to the same name" "$work/err" || fail "put a a: $(cat "$work/err")"
[[ $(grep -c "^put " "$work/out") == 1 ]] || fail "put a a sent $(grep -c "^put " "$work/out") times"

# What the PC can tell is found before the player is asked.
export PLYRLINK_DEVICE="sim:$work/fresh,model=KLB,clock=virtual"
if "$plyr" --usb get --card "/$album/*.mp3" "$work/no such folder" 2> "$work/err"; then
  fail "get into a missing folder succeeded"
fi
grep -q "no folder" "$work/err" || fail "missing PC folder: $(cat "$work/err")"
if "$plyr" --usb put --card "$work/empty.mp3" 2> "$work/err"; then fail "put of an empty file"; fi
[[ ! -e "$work/fresh/card.img" ]] || fail "the player was reached for what the PC could tell"
clean "$card"
echo "plyr batches passed"
