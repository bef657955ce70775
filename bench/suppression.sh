#!/usr/bin/env bash
# The suppression operations beside the runs their goals are set against, all of them
# ours: extract against delete with a keyword that never matches (a plain streaming
# pass), exclude with a hashed list against exclude with as many addresses, exclude with
# domain rules against exclude with as many addresses. Medians of REPEAT runs (default 5),
# the largest peak of each.
#
#   bench/suppression.sh [COUNT]      (default 10000000 addresses)
#
# Builds a Release tree (BUILD_DIR, default build-bench) and makes its lists once into
# bench/data/. Needs GNU time.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-10000000}
REPEAT=${REPEAT:-5}
SEED=${SEED:-20261220}
OUT="$BENCH/out/suppression"

# shellcheck source=common.sh
source "$BENCH/common.sh"
mkdir -p "$OUT"
export LC_ALL=C.UTF-8

# One million addresses, half from the list, half new; their MD5 and SHA-256 digests;
# the first 100 000 of them; 100 000 domains of another list.
SUPPRESS="$DATA/suppress-1000000-$SEED.txt"
if [[ ! -s $SUPPRESS ]]; then
  { awk -v s=$((COUNT / 500000 > 0 ? COUNT / 500000 : 1)) 'NR % s == 0' "$LIST" | head -n 500000
    "$BUILD_DIR/bench/tolvarix_bench_gen" 500000 $((SEED + 1)); } >"$SUPPRESS.part"
  mv "$SUPPRESS.part" "$SUPPRESS"
fi
head -n 100000 "$SUPPRESS" >"$OUT/suppress-100000.txt"
"$CLI" hash -q --algorithm md5 -o "$OUT/suppress.md5" "$SUPPRESS" >/dev/null
"$CLI" hash -q --algorithm sha256 -o "$OUT/suppress.sha256" "$SUPPRESS" >/dev/null
"$BUILD_DIR/bench/tolvarix_bench_gen" 3000000 $((SEED + 2)) | tr -d '\r' | cut -d@ -f2 |
  sort -u | awk 'NR % 2 == 0' | head -n 100000 >"$OUT/domains-100000.txt"
# The same addresses in pasted form: a display name, angle brackets, two a line.
MESSY="$OUT/messy.txt"
awk '{ sub(/\r$/, ""); printf "张三 <%s>, mailto:%s.\r\n", $0, $0 }' "$LIST" >"$MESSY"
cat "$LIST" "$SUPPRESS" >/dev/null # warm the page cache

# run NAME COMMAND...: the median wall time of REPEAT runs and the largest peak, in WALL
# and PEAK_KB.
run() {
  local name=$1 peak=0 wall kb
  shift
  local -a walls=()
  for ((r = 0; r < REPEAT; r++)); do
    "$TIME" -f '%e %M' -o "$OUT/$name.time" "$@" >"$OUT/$name.stdout" 2>"$OUT/$name.stderr"
    read -r wall kb < <(tail -n 1 "$OUT/$name.time")
    walls+=("$wall")
    if ((kb > peak)); then peak=$kb; fi
  done
  WALL=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  PEAK_KB=$peak
}

echo
echo "Input: $COUNT addresses, $(awk -v b="$INPUT_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }') MiB;" \
  "$(nproc) cores; median of $REPEAT runs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| run | against | ours s | against s | ratio | goal | ours MiB | against MiB |"
echo "|-----|---------|--------|-----------|-------|------|----------|-------------|"
# row NAME AGAINST GOAL OUR-COMMAND... -- AGAINST-COMMAND...
row() {
  local name=$1 against=$2 goal=$3
  shift 3
  local -a mine=() theirs=()
  while [[ $1 != -- ]]; do mine+=("$1"); shift; done
  shift
  theirs=("$@")
  run "ours-$name" "${mine[@]}"
  local ow=$WALL ok=$PEAK_KB
  run "base-$name" "${theirs[@]}"
  awk -v n="$name" -v a="$against" -v g="$goal" -v ow="$ow" -v pw="$WALL" -v ok="$ok" -v pk="$PEAK_KB" 'BEGIN {
    printf "| %s | %s | %.2f | %.2f | %.2f | %s | %.1f | %.1f |\n", n, a, ow, pw, (pw > 0 ? ow / pw : 0), g,
      ok / 1024, pk / 1024 }'
}
row extract "delete, no match" "<=1.5, <=64 MiB" "$CLI" extract -q -o "$OUT/extract.out" "$LIST" -- \
  "$CLI" delete -q --keywords zzzz-never-zzzz -o "$OUT/delete.out" "$LIST"
row extract-pasted "delete, no match" "-" "$CLI" extract -q -o "$OUT/extract-pasted.out" "$MESSY" -- \
  "$CLI" delete -q --keywords zzzz-never-zzzz -o "$OUT/delete-pasted.out" "$MESSY"
row hashed-md5 "exclude 1M addresses" "<=2.0" \
  "$CLI" exclude -q --exclude-hashed "$OUT/suppress.md5" -o "$OUT/hashed.out" "$LIST" -- \
  "$CLI" exclude -q --exclude "$SUPPRESS" -o "$OUT/exclude-1m.out" "$LIST"
row hashed-sha256 "exclude 1M addresses" "<=2.0" \
  "$CLI" exclude -q --exclude-hashed "$OUT/suppress.sha256" -o "$OUT/hashed256.out" "$LIST" -- \
  "$CLI" exclude -q --exclude "$SUPPRESS" -o "$OUT/exclude-1m.out" "$LIST"
row domains "exclude 100k addresses" "<=1.2" \
  "$CLI" exclude -q --exclude-domains "$OUT/domains-100000.txt" -o "$OUT/domains.out" "$LIST" -- \
  "$CLI" exclude -q --exclude "$OUT/suppress-100000.txt" -o "$OUT/exclude-100k.out" "$LIST"
cmp -s "$OUT/extract.out" "$OUT/delete.out" && echo "extract of the plain list = the list"
cmp -s "$OUT/hashed.out" "$OUT/exclude-1m.out" && cmp -s "$OUT/hashed256.out" "$OUT/exclude-1m.out" &&
  echo "exclude by digests = exclude by the addresses"
