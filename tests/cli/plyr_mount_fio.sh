#!/usr/bin/env bash
# fio on plyr mount (simulated player, virtual clock): a sequential write job and a random
# read/write job, each verifying what it wrote with crc32c, and the sequential job's data
# verified again after an unmount and a new mount, when it comes from the player itself.
set -euo pipefail
plyr="$1"
skip=77
if ! { exec 3<> /dev/fuse; } 2> /dev/null; then
  echo "SKIP: /dev/fuse cannot be opened here, so no folder can be mounted"
  exit "$skip"
fi
exec 3>&-
command -v fio > /dev/null || { echo "SKIP: fio is not installed"; exit "$skip"; }
work="$(mktemp -d)"
mnt="$work/mnt"
mkdir "$mnt"
trap 'fusermount3 -u "$mnt" 2> /dev/null || true; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  sed 's/^/  log: /' "$work/log" >&2
  exit 1
}
export PLYRLINK_DEVICE="sim:$work/player,model=KLB,clock=virtual"
mount_player() { "$plyr" --usb mount "$mnt" 2>> "$work/log" || fail "mount"; }
job() { fio --output="$work/fio.out" --directory="$mnt" --verify=crc32c --size=2m "$@" \
  || fail "fio $*: $(cat "$work/fio.out")"; }

mount_player
job --name=sequential --rw=write --bs=64k
job --name=random --rw=randrw --bs=4k
"$plyr" umount "$mnt" || fail "umount"
mount_player
job --name=sequential --rw=write --bs=64k --verify_only
"$plyr" umount "$mnt" || fail "second umount"
fsck.fat -n "$work/player/internal.img" > /dev/null || fail "fsck.fat finds the memory damaged"
echo "fio on plyr mount passed"
