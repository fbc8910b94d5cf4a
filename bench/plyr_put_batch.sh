#!/usr/bin/env bash
# An album of 12 files sent to the simulated player on virtual time, over USB and over ECP: with
# one `plyr put -r` and with a mkdir and twelve `plyr put` commands, and a command that
# sends nothing (the cost of one connection: connect, identification, status, listing,
# disconnect). Player time is the virtual clock at the last transfer of each command, from the
# link trace; wall time is the host's.
#   bench/plyr_put_batch.sh build/cli/plyr [MODEL...]   (models that keep directories)
set -euo pipefail
plyr="$(realpath "$1")"
shift
models=("${@:-KLB QX-48V}")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/album"
for i in $(seq -w 1 12); do head -c $((100000 + 1000 * 10#$i)) /dev/urandom > "$work/album/track$i.mp3"; done

now() { date +%s%N; }
# Runs plyr with a trace of its own; adds its player time and wall time to the totals.
player_ms=0 wall_ms=0
run() {
  rm -f "$work/trace"
  local start end
  start=$(now)
  PLYRLINK_TRACE="$work/trace" "$plyr" "$@" > /dev/null 2> "$work/err" \
    || { echo "plyr $* failed: $(cat "$work/err")" >&2; exit 1; }
  end=$(now)
  player_ms=$((player_ms + $(tail -1 "$work/trace" | cut -d' ' -f1)))
  wall_ms=$((wall_ms + (end - start) / 1000000))
}

printf '%-8s %-5s %-28s %12s %10s\n' model link form "player ms" "wall ms"
for model in ${models[*]}; do
  for link in usb ecp; do
    export PLYRLINK_DEVICE="sim:$work/one,model=$model,clock=virtual"
    rm -rf "$work/one"
    player_ms=0 wall_ms=0
    run "--$link" put -r "$work/album"
    printf '%-8s %-5s %-28s %12d %10d\n' "$model" "$link" "put -r (one command)" "$player_ms" "$wall_ms"

    export PLYRLINK_DEVICE="sim:$work/twelve,model=$model,clock=virtual"
    rm -rf "$work/twelve"
    player_ms=0 wall_ms=0
    run "--$link" mkdir /album
    for file in "$work"/album/*.mp3; do run "--$link" put --dir /album "$file"; done
    printf '%-8s %-5s %-28s %12d %10d\n' "$model" "$link" "mkdir + 12 x put" "$player_ms" "$wall_ms"

    player_ms=0 wall_ms=0
    run "--$link" put --skip-existing --dir /album "$work/album/track01.mp3"
    printf '%-8s %-5s %-28s %12d %10d\n' "$model" "$link" "one connection, nothing sent" "$player_ms" "$wall_ms"
  done
done
