#!/usr/bin/env bash
# exclude against an exclusion file of half the list's lines (every second one), with the
# exclusion file beyond --memory (matched in buckets on disk) and held in memory, in turn
# A B A B; the outputs must be the same bytes. Wall, CPU, peak RSS of each run, and the
# most the temporary folder held.
#
#   bench/exclude_beyond_memory.sh [COUNT] [MEMORY]   (default 200000000 addresses, 1G)
#
# Builds a Release tree (BUILD_DIR, default build-bench) and makes its lists once into
# bench/data/ (about 7 GB for the default COUNT; the temporary folder takes about as much
# as the exclusion file at its peak, and each output about a third of the list). Needs
# GNU time.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-200000000}
MEMORY=${2:-1G}
PAIRS=${PAIRS:-2}
SEED=${SEED:-20261220}
OUT="$BENCH/out/exclude-beyond-memory"

# shellcheck source=common.sh
source "$BENCH/common.sh"
mkdir -p "$OUT/spill"
export LC_ALL=C.UTF-8

HALF="$DATA/half-$COUNT-$SEED.txt"
if [[ ! -s $HALF ]]; then
  awk 'NR % 2 == 0' "$LIST" >"$HALF.part"
  mv "$HALF.part" "$HALF"
fi
echo "cores: $(nproc); list $INPUT_BYTES bytes, exclusions $(stat -c %s "$HALF") bytes"

# The temporary folder's size every second while `$@` runs; prints the largest.
peak_disk() {
  local most=0 now
  "$@" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(du -sb "$OUT/spill" | cut -f1)
    ((now > most)) && most=$now
    sleep 1
  done
  wait "$pid"
  echo "temporary folder at its peak: $most bytes"
}

for ((pair = 1; pair <= PAIRS; pair++)); do
  peak_disk "$TIME" -f "beyond memory: wall %e s, user %U s, sys %S s, peak %M KiB" \
    "$CLI" exclude -q --memory "$MEMORY" --temporary-directory "$OUT/spill" \
    --exclude "$HALF" -o "$OUT/spilled.txt" "$LIST"
  "$TIME" -f "in memory: wall %e s, user %U s, sys %S s, peak %M KiB" \
    "$CLI" exclude -q --exclude "$HALF" -o "$OUT/held.txt" "$LIST"
  cmp "$OUT/spilled.txt" "$OUT/held.txt" && echo "same output"
  rm -f "$OUT/spilled.txt" "$OUT/held.txt"
done
