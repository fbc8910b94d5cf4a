#!/usr/bin/env bash
# Interrupted and unusual work leaves nothing half-done: Ctrl-C during a get and during a put,
# sent when a chosen number of bytes has moved, and a second Ctrl-C that ends plyr at once;
# targets that are devices or FIFOs are written into, never replaced; a failed conversion
# leaves no file; the plain progress lines name the file.
#
# The transfers that are interrupted run on the real clock, paced by a pause between USB blocks
# (--usb-block-gap) so that they take seconds; the test waits for a byte count, never for a time.
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
# Temporary files of the control and of plyr go here, and none may be left at the end.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Background jobs of their own process group, which take SIGINT as a terminal would send it.
set -m
# Waits (by polls, as long as the command runs) until "$@" succeeds; fails when pid ends first.
wait_for() {
  local pid="$1" what="$2"
  shift 2
  until "$@"; do
    kill -0 "$pid" 2> /dev/null || fail "plyr ended before $what"
    sleep 0.01
  done
}
empty() { [[ -z "$(ls -A "$1")" ]]; }
# The size of the largest file under a folder, 0 when there is none.
largest() {
  local size
  size="$(find "$1" -type f -printf '%s\n' 2> /dev/null | sort -n | tail -1)" || true
  echo "${size:-0}"
}

head -c 4000000 /dev/urandom > "$work/big.mp3"
head -c 20000 /dev/urandom > "$work/small.mp3"
export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
"$plyr" --usb put "$work/big.mp3" "$work/small.mp3" > /dev/null 2> "$work/err" \
  || fail "put: $(cat "$work/err")"
# Not on a terminal: one plain line per file, naming it.
grep -q "big.mp3.*sent 4.0 MB" "$work/err" || fail "no plain line names big.mp3: $(cat "$work/err")"
grep -q "small.mp3.*sent 20.0 kB" "$work/err" || fail "no plain line names small.mp3"
grep -q $'\r' "$work/err" && fail "a bar was drawn on a file: $(cat -v "$work/err")"

export PLYRLINK_DEVICE="sim:$work/player"
slow=(--usb --usb-block-gap 20)

# Ctrl-C during a get once a megabyte has come: exit status 130, and no file, part file or
# private folder left, neither in the target folder nor in the temporary one.
mkdir "$work/back"
"$plyr" "${slow[@]}" get big.mp3 "$work/back" > /dev/null 2> "$work/err" &
pid=$!
over_a_megabyte() { (($(largest "$work/back") >= 1000000)); }
wait_for "$pid" "a megabyte came" over_a_megabyte
kill -INT "$pid"
status=0
wait "$pid" || status=$?
((status == 130)) || fail "an interrupted get exits $status: $(cat "$work/err")"
empty "$work/back" || fail "an interrupted get left: $(ls -A "$work/back")"
empty "$TMPDIR" || fail "an interrupted get left temporary files: $(ls -A "$TMPDIR")"

# The same with a file of that name there: it stays as it was.
printf precious > "$work/back/big.mp3"
"$plyr" "${slow[@]}" get --force big.mp3 "$work/back" > /dev/null 2> "$work/err" &
pid=$!
over_a_megabyte() { (($(largest "$work/back") >= 1000000)); }
wait_for "$pid" "a megabyte came" over_a_megabyte
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
((status == 130)) || fail "a get ended by SIGTERM exits $status: $(cat "$work/err")"
[[ "$(ls -A "$work/back")" == big.mp3 && "$(cat "$work/back/big.mp3")" == precious ]] \
  || fail "an interrupted get changed the folder: $(ls -A "$work/back")"
rm "$work/back/big.mp3"

# A second Ctrl-C ends plyr at once. The get waits, as cp does, for a reader of the FIFO it
# writes into, where Stop has nothing to stop: the first Ctrl-C is noted, the second ends plyr
# and its private folder (in the temporary folder, for a FIFO) goes with it.
mkfifo "$work/back/pipe"
export PLYRLINK_DEVICE="sim:$work/player,clock=virtual"
"$plyr" --usb get big.mp3 "$work/back/pipe" > /dev/null 2> "$work/err" &
pid=$!
# Waiting for the FIFO's reader, as the kernel tells where a task sleeps (when it does).
waiting_for_reader() {
  [[ -n "$(find "$TMPDIR" -type f -name pipe -size 4000000c)" ]] || return 1
  [[ ! -r "/proc/$pid/wchan" ]] || [[ "$(cat "/proc/$pid/wchan")" == wait_for_partner ]]
}
wait_for "$pid" "the get waited for a reader" waiting_for_reader
kill -INT "$pid"
noted() { grep -q stopping "$work/err"; }
wait_for "$pid" "the first Ctrl-C was noted" noted
kill -INT "$pid"
status=0
wait "$pid" || status=$?
((status == 130)) || fail "a second Ctrl-C exits $status: $(cat "$work/err")"
[[ -p "$work/back/pipe" ]] || fail "the FIFO is no longer one"
empty "$TMPDIR" || fail "a second Ctrl-C left temporary files: $(ls -A "$TMPDIR")"

# Devices and FIFOs are written into, as cp does: /dev/null stays the system's null device, a
# FIFO hands the bytes to its reader, a null device of our own (when root may make one) stays a
# device.
"$plyr" --usb get big.mp3 /dev/null > /dev/null 2> "$work/err" \
  || fail "get to /dev/null: $(cat "$work/err")"
[[ -c /dev/null ]] || fail "/dev/null is no longer a device"
cat "$work/back/pipe" > "$work/from-pipe" &
reader=$!
"$plyr" --usb get big.mp3 "$work/back/pipe" > /dev/null 2> "$work/err" \
  || fail "get into a FIFO: $(cat "$work/err")"
wait "$reader"
cmp "$work/big.mp3" "$work/from-pipe" || fail "the FIFO's reader got other bytes"
[[ -p "$work/back/pipe" ]] || fail "the FIFO was replaced"
if (($(id -u) == 0)); then
  mknod "$work/back/null" c 1 3
  "$plyr" --usb get big.mp3 "$work/back/null" > /dev/null 2> "$work/err" \
    || fail "get to a null device: $(cat "$work/err")"
  [[ -c "$work/back/null" ]] || fail "the null device was replaced"
fi
# /dev/stdout as the target reaches the pipe plyr writes into, and nothing else does: plyr's own
# "got" line goes to stderr then.
"$plyr" --usb get big.mp3 /dev/stdout 2> "$work/err" | cat > "$work/from-stdout" \
  || fail "get to /dev/stdout: $(cat "$work/err")"
cmp "$work/from-stdout" "$work/big.mp3" || fail "/dev/stdout's pipe got other bytes"
grep -q "^got big.mp3" "$work/err" || fail "no word of the file received: $(cat "$work/err")"
# A link is followed to its file; the link stays.
printf old > "$work/real.mp3"
ln -s "$work/real.mp3" "$work/back/link.mp3"
"$plyr" --usb get --force small.mp3 "$work/back/link.mp3" > /dev/null 2> "$work/err" \
  || fail "get through a link: $(cat "$work/err")"
[[ -L "$work/back/link.mp3" ]] || fail "the link was replaced"
cmp "$work/small.mp3" "$work/real.mp3" || fail "the link's file did not get the bytes"
empty "$TMPDIR" || fail "temporary files were left: $(ls -A "$TMPDIR")"

# A conversion of a file that holds no recording exits 1 and writes nothing.
mkdir "$work/wav"
head -c 3003 /dev/zero | tr '\0' '\125' > "$work/wav/notvoice.sc4"
status=0
"$plyr" sc4towav "$work/wav/notvoice.sc4" 2> /dev/null || status=$?
((status == 1)) || fail "sc4towav of a file without a recording exits $status"
[[ "$(ls -A "$work/wav")" == notvoice.sc4 ]] || fail "sc4towav left: $(ls -A "$work/wav")"

# Ctrl-C during a put once a megabyte has gone, seen on the progress bar of a terminal (when
# script(1) can give plyr one): exit status 130, and the player keeps no part of the file.
if command -v script > /dev/null; then
  export PLYRLINK_DEVICE="sim:$work/player"
  cp "$work/big.mp3" "$work/second.mp3"
  script -qfec "echo \$\$ > '$work/pid'; exec '$plyr' ${slow[*]} put '$work/second.mp3'" \
    /dev/null > "$work/tty" 2>&1 &
  job=$!
  started() { [[ -s "$work/pid" ]]; }
  wait_for "$job" "plyr started" started
  pid="$(cat "$work/pid")"
  a_megabyte_sent() { tr '\r' '\n' < "$work/tty" | grep -Eq '[1-3]\.[0-9] MB of 4\.0 MB'; }
  wait_for "$pid" "a megabyte went" a_megabyte_sent
  tr '\r' '\n' < "$work/tty" | grep -q 'second.mp3 \[' || fail "the bar does not name the file"
  kill -INT "$pid"
  status=0
  wait "$job" || status=$?
  ((status == 130)) \
    || fail "an interrupted put exits $status: $(tr '\r' '\n' < "$work/tty" | tail -3)"
  "$plyr" --usb ls > "$work/ls" 2> /dev/null || fail "ls after the interrupted put"
  grep -q "second.mp3" "$work/ls" && fail "the player keeps part of second.mp3: $(cat "$work/ls")"
  if command -v mdir > /dev/null; then
    mdir -i "$work/player/internal.img" ::/ > "$work/mdir" 2>&1 || true
    grep -qi "second" "$work/mdir" && fail "mdir shows part of second.mp3: $(cat "$work/mdir")"
  fi
  empty "$TMPDIR" || fail "an interrupted put left temporary files: $(ls -A "$TMPDIR")"
fi
echo "plyr stop passed"
