#!/usr/bin/env bash
# A process putting a 40 MB file on the simulated player, killed at random moments: after every
# kill both images are clean for fsck.fat, and each holds its earlier file and either no trace of
# the new one or all of it. An image whose change the kill cut short keeps its journal, which the
# next player to open the folder replays: such an image is checked after that, every other one
# also before. The process is the upload driver (the player in-process, fed as a USB
# host feeds it), so that the kills fall in the upload rather than in a host's pauses.
set -euo pipefail
driver="$1"
rounds="${2:-40}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in fsck.fat mdir mcopy mdel; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

player="$work/player"
mkdir "$player"
head -c 40000000 /dev/urandom > "$work/big.bin"
head -c 5000 /dev/urandom > "$work/keep.bin"
"$driver" "$player" M KEEP.BIN "$work/keep.bin" || fail "put onto the internal memory"
"$driver" "$player" S KEEP.BIN "$work/keep.bin" || fail "put onto the card"
images=("$player/internal.img" "$player/card.img")

# How long a whole upload takes; the kills fall anywhere in it.
start=$(date +%s%N)
"$driver" "$player" M BIG.BIN "$work/big.bin" || fail "a whole upload"
whole_ms=$((($(date +%s%N) - start) / 1000000))
mdel -i "${images[0]}" ::/BIG.BIN || fail "mdel of the whole upload"

kept=0
replayed=0
for ((round = 0; round < rounds; round++)); do
  memory=M
  image="${images[0]}"
  if ((round % 2)); then
    memory=S
    image="${images[1]}"
  fi
  delay_ms=$((RANDOM % (whole_ms + 20)))
  "$driver" "$player" "$memory" BIG.BIN "$work/big.bin" 2> /dev/null &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true

  for each in "${images[@]}"; do
    if [[ -e "$each.journal" ]]; then
      replayed=$((replayed + 1))
    else
      fsck.fat -n "$each" > "$work/fsck" 2>&1 \
        || fail "round $round, killed after $delay_ms ms: $each is damaged: $(cat "$work/fsck")"
    fi
  done
  "$driver" "$player" || fail "round $round: the player did not open its folder again"
  for each in "${images[@]}"; do
    [[ ! -e "$each.journal" ]] || fail "round $round: the journal of $each was not replayed"
    fsck.fat -n "$each" > "$work/fsck" 2>&1 \
      || fail "round $round, killed after $delay_ms ms: $each is damaged: $(cat "$work/fsck")"
    mdir -i "$each" ::/ > "$work/mdir" 2> /dev/null || fail "round $round: mdir of $each"
    grep -q "^KEEP *BIN *5000 " "$work/mdir" || fail "round $round: the earlier file is gone"
  done
  mdir -i "$image" ::/ > "$work/mdir" 2> /dev/null
  if grep -q "^BIG " "$work/mdir"; then
    grep -q "^BIG *BIN *40000000 " "$work/mdir" \
      || fail "round $round, killed after $delay_ms ms: a partial file: $(cat "$work/mdir")"
    if ((kept == 0)); then
      mcopy -n -i "$image" ::/BIG.BIN "$work/back.bin"
      cmp -s "$work/big.bin" "$work/back.bin" || fail "round $round: the file holds other bytes"
    fi
    kept=$((kept + 1))
    mdel -i "$image" ::/BIG.BIN
  fi
done
echo "$rounds kills within uploads of $whole_ms ms, $kept of them after the file was kept," \
  "$replayed with a journal to replay"
