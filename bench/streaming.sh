#!/usr/bin/env bash
# The streaming operations (merge, split, exclude, delete, append) on a list larger than
# they could hold if they held it, beside their peers, with the peak resident memory of
# each, and merge on 1, 2, 4 and 8 cores (taskset).
#
#   bench/streaming.sh [COUNT]      (default 40000000 addresses, about 900 MB)
#
# Builds a Release tree (BUILD_DIR, default build-bench) and generates the list once into
# bench/data/. REPEAT runs per command (default 1: the list is large). Needs GNU time.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-40000000}
REPEAT=${REPEAT:-1}
SEED=${SEED:-20261220}
OUT="$BENCH/out/streaming"

# shellcheck source=common.sh
source "$BENCH/common.sh"
mkdir -p "$OUT"
EXCL=$(exclusion_list)
export LC_ALL=C
cat "$LIST" "$EXCL" >/dev/null # warm the page cache

# run NAME COMMAND...: the best wall time of REPEAT runs and the largest peak, in WALL and
# PEAK_KB.
run() {
  local name=$1 best="" peak=0 wall kb
  shift
  for ((r = 0; r < REPEAT; r++)); do
    rm -rf "${OUT:?}/$name".* "$OUT/$name-"*
    sync
    "$TIME" -f '%e %M' -o "$OUT/$name.time" "$@" >"$OUT/$name.stdout" 2>"$OUT/$name.stderr" || true
    read -r wall kb < <(tail -n 1 "$OUT/$name.time")
    if [[ -z $best ]] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$wall; fi
    if ((kb > peak)); then peak=$kb; fi
  done
  WALL=$best
  PEAK_KB=$peak
}

input_mb=$(awk -v b="$INPUT_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }')
{
echo
echo "Input: $COUNT addresses, $input_mb MiB; $(nproc) cores; peers with LC_ALL=C; best of $REPEAT"
echo
echo "| operation | peer | ours s | peer s | ratio | ours peak MiB | peer peak MiB |"
echo "|-----------|------|--------|--------|-------|---------------|---------------|"
# row NAME OP PEER OUR-ARGS... -- PEER-COMMAND...
row() {
  local name=$1 op=$2 peer=$3
  shift 3
  local -a mine=() theirs=()
  while [[ $1 != -- ]]; do mine+=("$1"); shift; done
  shift
  theirs=("$@")
  run "ours-$name" "$CLI" "$op" -q "${mine[@]}"
  local ow=$WALL ok=$PEAK_KB
  run "peer-$name" "${theirs[@]}"
  awk -v op="$name" -v peer="$peer" -v ow="$ow" -v pw="$WALL" -v ok="$ok" -v pk="$PEAK_KB" 'BEGIN {
    printf "| %s | %s | %.2f | %.2f | %.2f | %.1f | %.1f |\n", op, peer, ow, pw, (pw > 0 ? ow / pw : 0),
      ok / 1024, pk / 1024 }'
}
row merge merge "cat" -o "$OUT/ours-merge.out" "$LIST" -- sh -c 'cat "$0" >"$1"' "$LIST" "$OUT/peer-merge.out"
row merge-synced merge "cat; sync" -o "$OUT/ours-merge-synced.out" "$LIST" -- \
  sh -c 'cat "$0" >"$1" && sync "$1"' "$LIST" "$OUT/peer-merge-synced.out"
mkdir -p "$OUT/ours-split" "$OUT/peer-split"
row split split "split -l" --size 200000 -o "$OUT/ours-split/piece.txt" "$LIST" -- \
  split -l 200000 "$LIST" "$OUT/peer-split/piece"
rm -rf "$OUT/ours-split" "$OUT/peer-split"
row exclude exclude "grep -v -x -i -F -f" --exclude "$EXCL" -o "$OUT/ours-exclude.out" "$LIST" -- \
  sh -c 'grep -v -x -i -F -f "$0" "$1" >"$2"' "$EXCL" "$LIST" "$OUT/peer-exclude.out"
row delete delete "grep -v -i -F -e -e" --keywords mail,123 -o "$OUT/ours-delete.out" "$LIST" -- \
  sh -c 'grep -v -i -F -e "$0" -e "$1" "$2" >"$3"' mail 123 "$LIST" "$OUT/peer-delete.out"
row append append "sed 's/\$/,/'" --suffix , -o "$OUT/ours-append.out" "$LIST" -- \
  sh -c 'sed "s/\$/,/" "$0" >"$1"' "$LIST" "$OUT/peer-append.out"
cmp -s "$OUT/ours-merge.out" "$LIST" && echo "merge output: identical to the input" ||
  echo "merge output: DIFFERENT from the input"
rm -f "$OUT"/*.out

echo
echo "merge on a few cores (taskset), beside cat on the same cores:"
echo
echo "| cores | merge s | cat s | ratio | merge peak MiB |"
echo "|-------|---------|-------|-------|----------------|"
for cores in 1 2 4 8; do
  if ((cores > $(nproc))); then continue; fi
  set_cpus="0-$((cores - 1))"
  run "merge-$cores" taskset -c "$set_cpus" "$CLI" merge -q -o "$OUT/merge-$cores.out" "$LIST"
  mw=$WALL mk=$PEAK_KB
  run "cat-$cores" taskset -c "$set_cpus" sh -c 'cat "$0" >"$1"' "$LIST" "$OUT/cat-$cores.out"
  awk -v c="$cores" -v mw="$mw" -v cw="$WALL" -v mk="$mk" 'BEGIN {
    printf "| %d | %.2f | %.2f | %.2f | %.1f |\n", c, mw, cw, (cw > 0 ? mw / cw : 0), mk / 1024 }'
  rm -f "$OUT/merge-$cores.out" "$OUT/cat-$cores.out"
done
} | tee "$OUT/results.md"
