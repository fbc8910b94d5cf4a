#!/usr/bin/env bash
# plyr mount against the built-in simulated player: an album copied in with cp and rsync, read
# back, renamed, removed; directories; df; a file too large for the memory; names the player
# cannot hold; a read-only mount; a second program on the mounted player. The player's image is
# checked afterwards with the outside FAT tools.
set -euo pipefail
plyr="$1"
skip=77
if ! { exec 3<> /dev/fuse; } 2> /dev/null; then
  echo "SKIP: /dev/fuse cannot be opened here, so no folder can be mounted"
  exit "$skip"
fi
exec 3>&-
work="$(mktemp -d)"
mnt="$work/mnt"
mkdir "$mnt"
cleanup() {
  fusermount3 -u "$mnt" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export MTOOLS_SKIP_CHECK=1
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/log" ]] && sed 's/^/  log: /' "$work/log" >&2
  exit 1
}
# errno_of CALL PATH...: the errno name a Python call ends with ("OK" when it succeeds).
errno_of() {
  python3 - "$@" << 'EOF'
import errno, os, sys
call, args = sys.argv[1], sys.argv[2:]
try:
    if call == "write":
        fd = os.open(args[0], os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.write(fd, os.urandom(int(args[1])))
        os.close(fd)
    elif call == "rename":
        os.rename(args[0], args[1])
    print("OK")
except OSError as e:
    print(errno.errorcode[e.errno])
EOF
}

export PLYRLINK_DEVICE="sim:$work/klb,model=KLB,clock=virtual"
card="$work/klb/card.img"
mount_card() { "$plyr" --usb mount --card "$@" "$mnt" 2>> "$work/log" || fail "mount $*"; }

# An album of songs with accented names, its times on even seconds as FAT keeps them. (The
# folder's own name stays plain: a folder with an accented name made through the mount does not
# yet come back as it went in.)
album="$work/Chansons d'ete"
mkdir "$album"
head -c 70000 /dev/urandom > "$album/01 Élan.mp3"
head -c 120000 /dev/urandom > "$album/02 Çà et là.mp3"
head -c 5000 /dev/urandom > "$album/03 Noël.mp3"
touch -d @1600000000 "$album/01 Élan.mp3"
touch -d @1600000102 "$album/02 Çà et là.mp3"
touch -d @1600086400 "$album/03 Noël.mp3"

mount_card
cp -r "$album" "$mnt/" || fail "cp -r into the mount"
diff -r "$album" "$mnt/Chansons d'ete" || fail "the copy differs from the album"
rm -r "$mnt/Chansons d'ete"
[[ ! -e "$mnt/Chansons d'ete" ]] || fail "rm -r left the folder"
rsync -a --checksum "$album" "$mnt/" || fail "rsync into the mount"
for f in "$album"/*; do
  copy="$mnt/Chansons d'ete/$(basename "$f")"
  [[ "$(stat -c %Y "$f")" == "$(stat -c %Y "$copy")" ]] \
    || fail "$(basename "$f") dated $(stat -c %y "$copy"), not $(stat -c %y "$f")"
done
diff -r "$album" "$mnt/Chansons d'ete" || fail "rsync's copy differs from the album"
rsync -a --checksum -i "$album" "$mnt/" > "$work/rsync" || fail "second rsync"
! grep -q '^[<>]f' "$work/rsync" || fail "the second rsync sent files: $(cat "$work/rsync")"
# rsync writes a hidden temporary file and renames it: each file is sent once, under its name;
# a time on an odd second, which FAT cannot keep, does not make the next rsync send it again.
plain="$work/plain"
mkdir "$plain"
head -c 30000 /dev/urandom > "$plain/odd.mp3"
head -c 20000 /dev/urandom > "$plain/even.mp3"
touch -d @1600000001 "$plain/odd.mp3"
touch -d @1600000002 "$plain/even.mp3"
rsync -a "$plain" "$mnt/" || fail "rsync of two files"
[[ "$(ls -a "$mnt/plain" | tr '\n' ' ')" == ". .. even.mp3 odd.mp3 " ]] \
  || fail "after rsync the mount shows $(ls -a "$mnt/plain")"
rsync -a -i "$plain" "$mnt/" > "$work/rsync" || fail "second rsync of two files"
! grep -q '^[<>]f' "$work/rsync" || fail "the second rsync sent again: $(cat "$work/rsync")"
cmp "$plain/odd.mp3" "$mnt/plain/odd.mp3" || fail "rsync's odd.mp3 differs"

# Renames: within the directory; another extension and another directory are EXDEV.
dir="$mnt/Chansons d'ete"
mv "$dir/03 Noël.mp3" "$dir/03 Noël (live).mp3" || fail "mv within the directory"
cmp "$album/03 Noël.mp3" "$dir/03 Noël (live).mp3" || fail "the renamed file holds other bytes"
[[ "$(errno_of rename "$dir/01 Élan.mp3" "$dir/01 Élan.wma")" == EXDEV ]] \
  || fail "a rename to another extension was not EXDEV"
mkdir "$mnt/Live" || fail "mkdir"
[[ "$(errno_of rename "$dir/01 Élan.mp3" "$mnt/Live/01 Élan.mp3")" == EXDEV ]] \
  || fail "a move to another directory was not EXDEV"
rmdir "$mnt/Live" || fail "rmdir"
[[ ! -e "$mnt/Live" ]] || fail "rmdir left the directory"
mkdir "$mnt/Empty later"
cp "$album/03 Noël.mp3" "$mnt/Empty later/"
if rmdir "$mnt/Empty later" 2> /dev/null; then fail "rmdir of a directory with a file"; fi
rm "$mnt/Empty later/03 Noël.mp3" || fail "rm"
rmdir "$mnt/Empty later" || fail "rmdir of the emptied directory"

# Names the player cannot hold are refused when the file is made, with the character named.
[[ "$(errno_of write "$mnt/what?.mp3" 10)" == EINVAL ]] || fail "a name with '?' was accepted"
grep -q "what?.mp3.*'?'" "$work/log" || fail "no log line names '?': $(cat "$work/log")"

# A file larger than the free space fails at close with ENOSPC and leaves nothing.
free=$(df -B1 --output=avail "$mnt" | tail -1)
[[ "$(errno_of write "$mnt/too large.mp3" $((free + 4096)))" == ENOSPC ]] \
  || fail "a file larger than the memory did not fail with ENOSPC"
[[ ! -e "$mnt/too large.mp3" ]] || fail "the file that did not fit is shown"

# A second program finds the player in use.
if "$plyr" --usb ls --card > /dev/null 2> "$work/err"; then fail "ls beside the mount"; fi
grep -q "in use by another program (pid" "$work/err" || fail "no in-use message: $(cat "$work/err")"
# The mount holds the simulated player, not a real one: plyr looking for a real one says it found none.
grep -q "plyr-sim:" /proc/self/mountinfo || fail "the mount of the simulated player is not named plyr-sim"
if env -u PLYRLINK_DEVICE "$plyr" --usb --retry 0 ls > /dev/null 2> "$work/err"; then fail "ls found a player"; fi
grep -q "held by plyr mount" "$work/err" && fail "a simulated player's mount named as holding: $(cat "$work/err")"
grep -q "no player on USB" "$work/err" || fail "no word of the missing player: $(cat "$work/err")"

df -B1 --output=size,avail "$mnt" | tail -1 | awk '{print $2 " bytes free of " $1}' > "$work/df"
ls "$dir" > "$work/mounted"
"$plyr" umount "$mnt" || fail "umount"
mountpoint -q "$mnt" && fail "still mounted after umount"

# The image after the mount: sound, and holding what the mount showed.
"$plyr" --usb ls --card > "$work/ls" 2>&1 || fail "ls after umount"
grep -q "$(cat "$work/df")" "$work/ls" || fail "df gave $(cat "$work/df"), ls $(tail -1 "$work/ls")"
fsck.fat -n "$card" > /dev/null || fail "fsck.fat finds the card damaged"
mdir -i "$card" "::/Chansons d'ete" > "$work/mdir" || fail "mdir of the album"
while read -r name; do
  grep -qF "$name" "$work/mdir" || fail "mdir does not show $name: $(cat "$work/mdir")"
done < "$work/mounted"
[[ "$(grep -c '\.mp3$' "$work/mdir")" == 3 ]] || fail "mdir shows other files: $(cat "$work/mdir")"
mdir -i "$card" "::/" | grep -q "too large" && fail "the file that did not fit is on the card"

# A read-only mount refuses every change with EROFS.
mount_card --read-only
[[ "$(errno_of write "$mnt/new.mp3" 10)" == EROFS ]] || fail "a read-only mount took a file"
[[ "$(errno_of rename "$dir/01 Élan.mp3" "$dir/01 Renamed.mp3")" == EROFS ]] \
  || fail "a read-only mount renamed a file"
cmp "$album/02 Çà et là.mp3" "$dir/02 Çà et là.mp3" || fail "read through a read-only mount"
"$plyr" umount "$mnt" || fail "umount of the read-only mount"
# A write-protected card (its tab stands as a file in the simulated player's folder): the first
# change is refused with EROFS and leaves nothing, and the folder is read-only from then on.
touch "$work/klb/card.protected"
mount_card
[[ "$(errno_of write "$mnt/new.mp3" 10)" == EROFS ]] || fail "a write-protected card took a file"
[[ "$(errno_of rename "$dir/01 Élan.mp3" "$dir/01 Renamed.mp3")" == EROFS ]] \
  || fail "a write-protected card renamed a file"
cmp "$album/01 Élan.mp3" "$dir/01 Élan.mp3" || fail "read from a write-protected card"
"$plyr" umount "$mnt" || fail "umount of the write-protected card"
rm "$work/klb/card.protected"
mdir -i "$card" "::/" | grep -q "new.mp3" && fail "the write-protected card holds new.mp3"
grep -q "write-protected" "$work/log" || fail "no log line for the write-protected card"
# A player that keeps no directories refuses mkdir. An empty file, which no player holds, stays
# in the mount until it gets data; a file truncated to nothing leaves the player.
export PLYRLINK_DEVICE="sim:$work/qx63,model=QX-63,clock=virtual"
"$plyr" --usb mount "$mnt" 2>> "$work/log" || fail "mount of the QX-63"
if mkdir "$mnt/MUSIC" 2> "$work/err"; then fail "mkdir on a player without directories"; fi
grep -q "Operation not permitted" "$work/err" || fail "wrong refusal: $(cat "$work/err")"
: > "$mnt/empty.mp3"
echo "a song" > "$mnt/song.mp3"
[[ "$(ls "$mnt" | tr '\n' ' ')" == "empty.mp3 song.mp3 " ]] || fail "the QX-63 shows $(ls "$mnt")"
touch "$mnt/lock.txt"
echo "held" >> "$mnt/lock.txt" || fail "append to a file just made empty"
[[ "$(cat "$mnt/lock.txt")" == held ]] || fail "the appended file holds $(cat "$mnt/lock.txt")"
truncate -s 0 "$mnt/song.mp3" || fail "truncate"
[[ -e "$mnt/song.mp3" && ! -s "$mnt/song.mp3" ]] || fail "the truncated file is not empty"
"$plyr" umount "$mnt" || fail "umount of the QX-63"
names="$(mdir -b -i "$work/qx63/internal.img" ::/ 2> /dev/null | tr '\n' ' ')"
[[ "${names,,}" == "::/lock.txt " ]] || fail "the QX-63 holds $names, not lock.txt alone"
fsck.fat -n "$work/qx63/internal.img" > /dev/null || fail "fsck.fat finds the QX-63 damaged"
echo "plyr mount passed"
