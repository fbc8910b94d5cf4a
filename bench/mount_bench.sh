#!/usr/bin/env bash
# plyr mount on the simulated player (virtual clock): a large file copied into the mount against
# plyr put of the same file, and ls -l of a 500-entry directory twice (the second from the
# mount's cache). Usage: bench/mount_bench.sh BUILD/cli/plyr [MiB]
set -euo pipefail
plyr="$1"
mib="${2:-60}"  # the simulated internal memory holds 64 MiB with its FAT, so 64 MiB does not fit
work="$(mktemp -d)"
mnt="$work/mnt"
mkdir "$mnt"
trap 'fusermount3 -u "$mnt" 2> /dev/null || true; rm -rf "$work"' EXIT
seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

head -c $((mib << 20)) /dev/urandom > "$work/big.mp3"

export PLYRLINK_DEVICE="sim:$work/put,model=KLB,clock=virtual"
start=$(seconds)
"$plyr" --usb put "$work/big.mp3" > /dev/null 2>&1
put=$(elapsed "$start" "$(seconds)")

export PLYRLINK_DEVICE="sim:$work/mount,model=KLB,clock=virtual"
"$plyr" --usb mount "$mnt" 2> /dev/null
start=$(seconds)
cp "$work/big.mp3" "$mnt/"
copy=$(elapsed "$start" "$(seconds)")
cmp "$work/big.mp3" "$mnt/big.mp3"
"$plyr" umount "$mnt"
echo "${mib} MiB: plyr put ${put} s, cp into the mount ${copy} s, ratio" \
  "$(awk -v a="$copy" -v b="$put" 'BEGIN { printf "%.2f", a / b }')"

export PLYRLINK_DEVICE="sim:$work/many,model=KLB,clock=virtual"
mkdir "$work/many"
for i in $(seq -w 1 500); do echo "$i" > "$work/many/song $i.mp3"; done
"$plyr" --usb mkdir '/Many' > /dev/null
"$plyr" --usb put --dir '/Many' "$work/many/"*.mp3 > /dev/null 2>&1
# -v writes a line for each listing the player sends, which tells what the cache saved.
"$plyr" --usb -v mount "$mnt" 2> "$work/mountlog"
listings() { grep -c "Request file information" "$work/mountlog" || true; }
# The second listing comes after the kernel's own one-second cache has run out, from the mount's.
for pass in first second; do
  before=$(listings)
  start=$(seconds)
  ls -l "$mnt/Many" > "$work/ls"
  echo "ls -l of $(grep -c '\.mp3$' "$work/ls") entries, ${pass}: $(elapsed "$start" "$(seconds)") s," \
    "$(($(listings) - before)) listings of the player"
  sleep 1.1
done
"$plyr" umount "$mnt"
