#!/usr/bin/env bash
# Split beside `split -l`, in pairs: ours, then the peer, PAIRS times (default 9), each
# into a fresh folder after a sync, so that neither pays for the other's writeback.
# Prints both medians, the median and spread of the per-pair ratios and both peaks.
#
#   bench/split_pairs.sh [COUNT] [SIZE]   (default 10000000 addresses, 200000 a piece)
#
# Builds a Release tree (BUILD_DIR, default build-bench) and generates the list once into
# bench/data/. Needs GNU time (for the peaks) and bash 5 (for the clock).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-10000000}
SIZE=${2:-200000}
PAIRS=${PAIRS:-9}
SEED=${SEED:-20261220}
OUT="$BENCH/out/split-pairs"

# shellcheck source=common.sh
source "$BENCH/common.sh"
export LC_ALL=C
mkdir -p "$OUT"
cat "$LIST" >/dev/null # warm the page cache

# timed NAME COMMAND...: runs it into a fresh $OUT/NAME; sets WALL (s) and PEAK (KiB).
timed() {
  local name=$1
  shift
  rm -rf "${OUT:?}/$name"
  mkdir -p "$OUT/$name"
  sync
  local start=$EPOCHREALTIME
  "$TIME" -f '%M' -o "$OUT/$name.time" "$@" >/dev/null
  WALL=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
  PEAK=$(tail -n 1 "$OUT/$name.time")
}

ours=() peer=() ratios=()
ours_peak=0 peer_peak=0
for ((i = 0; i < PAIRS; i++)); do
  timed ours "$CLI" split -q --size "$SIZE" -o "$OUT/ours/piece.txt" "$LIST" 2>/dev/null
  ours+=("$WALL")
  ((PEAK > ours_peak)) && ours_peak=$PEAK
  timed peer split -l "$SIZE" "$LIST" "$OUT/peer/piece"
  peer+=("$WALL")
  ((PEAK > peer_peak)) && peer_peak=$PEAK
  ratios+=("$(awk -v a="${ours[i]}" -v b="$WALL" 'BEGIN { printf "%.3f", a / b }')")
done
if ! printf '%s\n' "$OUT"/ours/* | sort -V | xargs cat | cmp -s - "$LIST" ||
  [[ $(find "$OUT/ours" -type f | wc -l) != $(find "$OUT/peer" -type f | wc -l) ]]; then
  echo "bench: the pieces differ from the list or from split's" >&2
fi

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
echo "split of $COUNT addresses ($(numfmt --to=iec "$(stat -L -c %s "$LIST")")) in pieces of $SIZE, $PAIRS pairs, $(nproc) cores"
echo "ours:     median $(median "${ours[@]}") s ($(range "${ours[@]}")), peak $((ours_peak / 1024)) MiB"
echo "split -l: median $(median "${peer[@]}") s ($(range "${peer[@]}")), peak $((peer_peak / 1024)) MiB"
echo "ratio:    median $(median "${ratios[@]}") ($(range "${ratios[@]}"))"
