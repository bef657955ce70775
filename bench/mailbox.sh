#!/usr/bin/env bash
# Times `check` beside `LC_ALL=C grep -cE` with a simple address pattern, and dedupe,
# exclude and stats with --match mailbox beside the same operations without it.
#
#   bench/mailbox.sh [COUNT]     (default 10000000 addresses)
#
# Lists: the generated list of bench/run.sh (all ASCII), one with NON_ASCII percent
# (default 5) non-ASCII addresses, and for check a copy of that one with a share of
# broken lines (a trailing blank every 10th, no "@" every 17th, a leading hyphen in the
# domain every 23rd). REPEAT runs each (default 3): median wall time, largest peak.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-10000000}
REPEAT=${REPEAT:-3}
SEED=${SEED:-20261220}
NON_ASCII=${NON_ASCII:-5}
OUT="$BENCH/out"

# shellcheck source=common.sh
source "$BENCH/common.sh"
mkdir -p "$OUT"
EXCL=$(exclusion_list)
MIXED=$(list_with "$COUNT" "$NON_ASCII")
BROKEN="$DATA/addresses-$COUNT-$SEED-nonascii$NON_ASCII-broken.txt"
if [[ ! -s $BROKEN ]]; then
  awk 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
       NR % 10 == 0 { print $0 " "; next }
       NR % 17 == 0 { gsub("@", ""); print; next }
       NR % 23 == 0 { sub("@", "@-"); print; next }
       { print }' "$MIXED" >"$BROKEN.part"
  mv "$BROKEN.part" "$BROKEN"
fi
PATTERN='^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}'$'\r''?$'
export LC_ALL=C.UTF-8
cat "$LIST" "$MIXED" "$BROKEN" "$EXCL" >/dev/null

# measure COMMAND...: median wall time (WALL) and largest peak in MiB (PEAK) of REPEAT runs.
measure() {
  local -a walls=()
  local peak=0 wall kb
  for ((run = 0; run < REPEAT; run++)); do
    sync
    "$TIME" -f '%e %M' -o "$OUT/mailbox.time" "$@" >"$OUT/mailbox.stdout" 2>"$OUT/mailbox.stderr" || true
    read -r wall kb < <(tail -n 1 "$OUT/mailbox.time")
    walls+=("$wall")
    if ((kb > peak)); then peak=$kb; fi
  done
  WALL=$(printf '%s\n' "${walls[@]}" | sort -n | awk '{ w[NR] = $1 } END { print w[int((NR + 1) / 2)] }')
  PEAK=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
}

echo "Input: $COUNT addresses; $(nproc) cores; median of $REPEAT runs; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| list | ours | s | MiB | peer | s | MiB | ratio |"
echo "|---|---|---|---|---|---|---|---|"
for list in "$LIST" "$MIXED" "$BROKEN"; do
  name=$(basename "$list" .txt)
  measure "$CLI" check -q --invalid "$OUT/invalid.txt" -o "$OUT/check.out" "$list"
  ours=$WALL ours_mib=$PEAK
  measure env LC_ALL=C grep -cE "$PATTERN" "$list"
  echo "| $name | check --invalid | $ours | $ours_mib | grep -cE | $WALL | $PEAK | $(awk -v a="$ours" -v b="$WALL" 'BEGIN { printf "%.2f", a / b }') |"
done
for list in "$LIST" "$MIXED"; do
  name=$(basename "$list" .txt)
  for op in dedupe exclude stats; do
    args=(-q -o "$OUT/match.out")
    if [[ $op == exclude ]]; then args+=(--exclude "$EXCL"); fi
    if [[ $op == stats ]]; then args=(-q --format csv); fi
    measure "$CLI" "$op" --match mailbox "${args[@]}" "$list"
    ours=$WALL ours_mib=$PEAK
    measure "$CLI" "$op" "${args[@]}" "$list"
    echo "| $name | $op --match mailbox | $ours | $ours_mib | $op | $WALL | $PEAK | $(awk -v a="$ours" -v b="$WALL" 'BEGIN { printf "%.2f", a / b }') |"
  done
done
