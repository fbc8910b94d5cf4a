#!/usr/bin/env bash
# plyr finding the player and speaking to scripts, against the built-in simulated player: what it
# says when no player answers, malformed PLYRLINK_DEVICE values, ls for people and for scripts
# (JSON read back with python3), player names and dates that could fool a terminal (written into
# the image with python3 and mtools), the control's entry limit, and the command line's own
# answers (version, help, unknown commands).
set -euo pipefail
plyr="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PLYRLINK_REGISTRY="$work/registry/registry.ini"
export MTOOLS_SKIP_CHECK=1
player="sim:$work/player,clock=virtual"
internal="$work/player/internal.img"
fail() { echo "FAIL: $*" >&2; exit 1; }
have_mtools() { command -v mcopy > /dev/null && command -v mmd > /dev/null && command -v mlabel > /dev/null; }
# Runs plyr and expects it to end with the given status; its output is in out and err.
ends_with() {
  local want="$1"
  shift
  local status=0
  "$plyr" "$@" > "$work/out" 2> "$work/err" < /dev/null || status=$?
  [[ "$status" == "$want" ]] || fail "plyr $* ended with $status, not $want: $(cat "$work/err")"
}
says() { grep -qF -- "$2" "$work/$1" || fail "$1 of the last plyr does not say '$2': $(cat "$work/$1")"; }

# The command line answers by itself.
ends_with 0 --version
grep -qE "^plyr [0-9]+\.[0-9]+\.[0-9]+$" "$work/out" || fail "--version: $(cat "$work/out")"
ends_with 2 lst
says err "unknown command 'lst' (did you mean 'ls'?)"
ends_with 2 --usb --lpt 2 mkdri /A
says err "unknown command 'mkdri' (did you mean 'mkdir'?)"
ends_with 2 xyzzy
grep -q "did you mean" "$work/err" && fail "a suggestion for xyzzy: $(cat "$work/err")"
ends_with 0 help
says out "Examples:"
says out "plyr ls /MUSIC"
# The everyday options come before the commands, the link's tuning after them.
awk '/--verbose/ {v=NR} /^ *ls / {l=NR} /Tuning the link/ {t=NR} /--connect-timeout/ {c=NR}
     END {exit !(v && l && t && c && v < l && l < t && t < c)}' "$work/out" \
  || fail "help is not in the order options, commands, tuning: $(cat "$work/out")"
ends_with 0 help ls
says out "--json"
grep -q "connect-timeout" "$work/out" && fail "help ls shows the link tuning: $(cat "$work/out")"
ends_with 2 help lss
says err "did you mean 'ls'?"
ends_with 2
says err "plyr help"

# No player at all: no simulated player, no link chosen. The message names what was tried.
(
  unset PLYRLINK_DEVICE
  ends_with 1 ls
  says err "no player on USB"
  says err "LPT1"
  says err "set PLYRLINK_DEVICE=sim:DIR for the simulated player"
  # The control's complaints about the links it searched are not shown: the advice says it all.
  grep -q "error [0-9]" "$work/err" && fail "the search's errors are shown: $(cat "$work/err")"
  # Only the chosen link is named.
  ends_with 1 --usb --retry 0 ls
  says err "no player on USB"
  grep -q "LPT" "$work/err" && fail "--usb names the parallel port: $(cat "$work/err")"
  ends_with 0 devices
  says out "USB players"
  says out "Parallel ports:"
)

# Malformed settings are refused with the valid forms; no device is used.
for bad in "simulator:$work/player" "sim:" "sim:$work/player,clok=virtual" \
  "sim:$work/player,model=XYZ"; do
  PLYRLINK_DEVICE="$bad" ends_with 1 --usb info
  case "$bad" in
    *model=XYZ) says err "unknown model 'XYZ'"; says err "QX-48V" ;;
    *) says err "sim:DIR,model=NAME" ;;
  esac
  says err "PLYRLINK_DEVICE"
done
[[ ! -e "$work/player/internal.img" ]] || fail "a refused setting made the player"

export PLYRLINK_DEVICE="$player"
head -c 3000 /dev/urandom > "$work/Café del mar.mp3"
head -c 1536 /dev/urandom > "$work/b.mp3"
head -c 2411724 /dev/urandom > "$work/big.mp3"
for f in "Café del mar.mp3" b.mp3 big.mp3; do
  "$plyr" --usb put "$work/$f" > /dev/null 2>&1 || fail "put $f"
done
label=""
if have_mtools; then
  mlabel -i "$internal" ::PLAYERLABEL
  label=PLAYERLABEL
fi

# For people: the label as a header, the summary on stderr, human sizes, positions.
ends_with 0 --usb ls -h --positions
[[ -z "$label" ]] || says out "Volume label: $label"
grep -qE "^ +[0-9]+  .* 1\.5K  B\.MP3 +b\.mp3$" "$work/out" || fail "ls -h: $(cat "$work/out")"
grep -q " 2\.3M  " "$work/out" || fail "ls -h of 2411724 bytes: $(cat "$work/out")"
grep -q "entries" "$work/out" && fail "the summary is on stdout: $(cat "$work/out")"
says err "3 entries"
ends_with 0 --usb ls -1
[[ "$(cat "$work/out")" == $'Café del mar.mp3\nb.mp3\nbig.mp3' ]] || fail "ls -1: $(cat "$work/out")"

# For scripts: JSON that python reads; the positions are those reorder takes.
ends_with 0 --usb ls --json
python3 - "$work/out" "$label" << 'EOF' || fail "ls --json: $(cat "$work/out")"
import json, sys
listing = json.load(open(sys.argv[1], encoding="utf-8"))
assert listing["label"] == (sys.argv[2] or None), listing
names = [e["name"] for e in listing["entries"]]
assert names == ["Café del mar.mp3", "b.mp3", "big.mp3"], names
b = listing["entries"][1]
assert b["shortName"] == "B.MP3" and b["size"] == 1536 and b["directory"] is False, b
assert isinstance(b["date"], str) and len(b["date"]) == 19 and b["date"][10] == "T", b
positions = [e["position"] for e in listing["entries"]]
assert positions == sorted(positions) and len(set(positions)) == 3, positions
assert listing["mayBeCut"] is False and listing["count"] == 3, listing
EOF
big_position="$(python3 -c 'import json,sys; print([e["position"] for e in json.load(open(sys.argv[1]))["entries"] if e["name"] == "big.mp3"][0])' "$work/out")"
first_position="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["entries"][0]["position"])' "$work/out")"
"$plyr" --usb reorder big.mp3 "$first_position" > /dev/null 2>&1 || fail "reorder"
ends_with 0 --usb ls -1
[[ "$(head -n 1 "$work/out")" == "big.mp3" ]] || fail "reorder to the position ls showed: $(cat "$work/out")"
[[ "$big_position" != "$first_position" ]] || fail "big.mp3 was first already"

# A name that would retitle the terminal and forge a line, and a date that cannot be: written
# into the image's directory entries, as a damaged or hostile card would hold them.
name="x_]0;owned_y_z.mp3"
head -c 100 /dev/urandom > "$work/$name"
"$plyr" --usb put "$work/$name" > /dev/null 2>&1 || fail "put $name"
python3 - "$internal" "$name" << 'EOF' || fail "the image could not be changed"
import sys
image, name = sys.argv[1], sys.argv[2]
data = bytearray(open(image, "rb").read())
hostile = name.replace("_]", "\x1b]").replace(";owned_", ";owned\x07").replace("_z", "\nz")
assert len(hostile) == len(name)
old = name.encode("utf-16-le")
offsets = [1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30]
changed = 0
# Each long-name entry holds 13 characters of the name, the last part first.
for at in range(0, len(data) - 31, 32):
    if data[at + 11] != 0x0F:
        continue
    part = (data[at] & 0x1F) - 1
    for k, off in enumerate(offsets):
        i = part * 13 + k
        if i < len(name) and data[at + off:at + off + 2] == name[i].encode("utf-16-le") \
                and name[i] != hostile[i]:
            data[at + off:at + off + 2] = hostile[i].encode("utf-16-le")
            changed += 1
assert changed == 3, changed
# b.mp3's date and time: 2031-13-31 28:44:32.
short = b"B       MP3"
at = data.find(short)
assert at > 0 and at % 32 == 0
data[at + 22:at + 24] = ((28 << 11) | (44 << 5) | 16).to_bytes(2, "little")
data[at + 24:at + 26] = (((2031 - 1980) << 9) | (13 << 5) | 31).to_bytes(2, "little")
open(image, "wb").write(data)
EOF
ends_with 0 --usb ls
grep -q $'\033' "$work/out" && fail "ls printed ESC"
grep -q $'\a' "$work/out" && fail "ls printed BEL"
says out 'x\033]0;owned\ay\nz.mp3'
grep -qE "^invalid date +1536  B\.MP3 +b\.mp3$" "$work/out" || fail "the invalid date: $(cat "$work/out")"
grep -q "2031" "$work/out" && fail "the invalid date is shown as a date: $(cat "$work/out")"
ends_with 0 --usb ls -1
[[ "$(wc -l < "$work/out")" == 4 ]] || fail "ls -1 split a name: $(cat "$work/out")"
ends_with 0 --usb ls --json
python3 - "$work/out" << 'EOF' || fail "ls --json of the hostile name: $(cat "$work/out")"
import json, sys
entries = json.load(open(sys.argv[1], encoding="utf-8"))["entries"]
byname = {e["name"]: e for e in entries}
assert "x\x1b]0;owned\x07y\nz.mp3" in byname, list(byname)
assert byname["b.mp3"]["date"] is None, byname["b.mp3"]
EOF

# A directory past the control's entry limit: the listing says it may be cut and how many it shows.
if have_mtools; then
  mmd -i "$internal" ::/MANY
  mkdir "$work/many"
  for i in $(seq -w 1 2100); do : > "$work/many/F$i.MP3"; done
  mcopy -i "$internal" "$work/many/"* ::/MANY/
  ends_with 0 --usb ls /MANY
  says err "may be cut"
  shown="$(grep -c "F[0-9]*\.MP3" "$work/out")"
  (( shown < 2100 )) || fail "all of the directory was listed"
  says err "shows $shown entries"
  ends_with 0 --usb ls --json /MANY
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["mayBeCut"] is True, d["count"]' \
    "$work/out" || fail "--json does not say the listing may be cut"
  ends_with 0 --usb ls
  grep -q "may be cut" "$work/err" && fail "a short listing is said to be cut: $(cat "$work/err")"
else
  echo "SKIP: the entry limit needs mtools (mmd, mcopy)" >&2
fi
echo "plyr_find: all passed"
