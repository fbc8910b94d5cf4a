#!/usr/bin/env bash
# plyr put and plyr get of one file on the simulated player (virtual clock) against mcopy of the
# same file into and out of the same image file, wall time, best of a few runs each. The
# simulated player changes its image where a change touches it, so the two should be close.
#   bench/sim_image_speed.sh build/cli/plyr [MiB] [RUNS]
set -euo pipefail
plyr="$(realpath "$1")"
mib="${2:-32}"
runs="${3:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
export PLYRLINK_DEVICE="sim:$work/player,model=KLB,clock=virtual"
head -c $((mib << 20)) /dev/urandom > "$work/big.mp3"
"$plyr" --usb ls > /dev/null 2>&1  # makes the images
image="$work/player/internal.img"

now() { date +%s%N; }
best=()
# Runs a command RUNS times; prints its best wall time in ms. Each run starts from the same image.
measure() {
  local fastest=""
  for ((run = 0; run < runs; run++)); do
    "$@" setup
    local start end
    start=$(now)
    "$@" run
    end=$(now)
    local ms=$(((end - start) / 1000000))
    [[ -z "$fastest" || $ms -lt $fastest ]] && fastest=$ms
  done
  echo "$fastest"
}
plyr_put() {
  case "$1" in
    setup) "$plyr" --usb rm big.mp3 > /dev/null 2>&1 || true ;;
    run) "$plyr" --usb put "$work/big.mp3" > /dev/null 2>&1 ;;
  esac
}
plyr_get() {
  case "$1" in
    setup) rm -f "$work/back.mp3" ;;
    run) "$plyr" --usb get big.mp3 "$work/back.mp3" > /dev/null 2>&1 ;;
  esac
}
mcopy_put() {
  case "$1" in
    setup) mdel -i "$image" ::/COPY.MP3 2> /dev/null || true ;;
    run) mcopy -i "$image" "$work/big.mp3" ::/COPY.MP3 ;;
  esac
}
mcopy_get() {
  case "$1" in
    setup) rm -f "$work/copy.mp3" ;;
    run) mcopy -n -i "$image" ::/COPY.MP3 "$work/copy.mp3" ;;
  esac
}
put=$(measure plyr_put)
get=$(measure plyr_get)
cmp "$work/big.mp3" "$work/back.mp3"
"$plyr" --usb rm big.mp3 > /dev/null 2>&1  # the memory has room for one copy
mput=$(measure mcopy_put)
mget=$(measure mcopy_get)
cmp "$work/big.mp3" "$work/copy.mp3"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / (b > 0 ? b : 1) }'; }
echo "${mib} MiB, best of $runs: plyr put ${put} ms, mcopy in ${mput} ms (x$(ratio "$put" "$mput"));" \
  "plyr get ${get} ms, mcopy out ${mget} ms (x$(ratio "$get" "$mget")); target x2"
