#!/usr/bin/env bash
# Soak run: one very large list through `dedupe` and `group`, printing wall time and
# peak memory of each against the input size. The memory bound of the sorting
# operations is a peak of at most 4x the input; this checks it holds at 50 million
# addresses, five times the size bench/run.sh uses.
#
#   bench/soak.sh [COUNT]        (default 50000000 addresses, about 1.1 GiB)
#
# Builds a Release tree (BUILD_DIR, default build-soak) with the benchmark's list
# generator, writes the list once into bench/data/ (kept for later runs), and exits 1
# when a peak goes over the bound. Needs GNU time at /usr/bin/time: on Debian
#     sudo apt-get install time
# and, for the default size, about 4 GiB of free disk and 6 GiB of memory.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-soak}
COUNT=${1:-50000000}
SEED=${SEED:-20261220}
OUT="$ROOT/bench/out/soak"
BOUND=4

# shellcheck source=common.sh
source "$ROOT/bench/common.sh"
mkdir -p "$OUT"
cat "$LIST" >/dev/null  # warm the page cache

echo "Input: $COUNT addresses, $(awk -v b="$INPUT_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }') MiB; $(nproc) cores"
printf '| %-9s | %9s | %10s | %11s | %11s | %s\n' operation "wall s" "peak MiB" "peak/input" "out lines" verdict
printf '|%s|\n' "-----------|-----------|------------|-------------|-------------|--------"
status=0
for op in dedupe group; do
  out="$OUT/$op.out"
  rm -f "$out"
  if ! "$TIME" -f '%e s %M KB' -o "$OUT/$op.time" "$CLI" "$op" -q -o "$out" "$LIST" \
      >"$OUT/$op.stdout" 2>"$OUT/$op.stderr"; then
    echo "soak: $op failed: $(tail -n 3 "$OUT/$op.stderr")" >&2
    status=1
    continue
  fi
  read -r wall _ peak_kb _ <"$OUT/$op.time"
  lines=$(wc -l <"$out")
  rm -f "$out"
  awk -v op="$op" -v wall="$wall" -v kb="$peak_kb" -v inbytes="$INPUT_BYTES" -v lines="$lines" \
    -v bound="$BOUND" 'BEGIN {
    x = kb * 1024 / inbytes
    printf "| %-9s | %9.2f | %10.1f | %10.2fx | %11d | %s\n", op, wall, kb / 1024, x, lines,
      x <= bound ? "met" : "over " bound "x"
    exit x <= bound ? 0 : 1
  }' || status=1
done
exit "$status"
