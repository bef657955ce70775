#!/usr/bin/env bash
# The sorting operations beyond memory at sizes larger than the memory they may use:
# dedupe and scramble with --memory against GNU sort with the same -S, back to back on
# the same disk, with each run's wall time, peak RSS and the temporary folder's peak.
#   bench/spill_big.sh [COUNT...]     (default 50000000 100000000 200000000)
# MEMORY (default 1G) is the budget of both; SEED the generator's seed. The lists go to
# bench/data/, outputs and temporaries to bench/out/ (removed after each run). Both write
# their output to a file named with -o (ours with its safe write: synced, then renamed).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build-rel}
SEED=${SEED:-20261221}
MEMORY=${MEMORY:-1G}
COUNTS=("$@")
[[ ${#COUNTS[@]} -gt 0 ]] || COUNTS=(50000000 100000000 200000000)
COUNT=${COUNTS[0]}
source "$ROOT/bench/common.sh"

OUT="$ROOT/bench/out/spill"
TMP="$OUT/tmp"
mkdir -p "$TMP"

# measure NAME CMD...: runs CMD while the temporary folder's size is sampled, and prints
# one row: name, wall seconds, peak RSS MiB, temporary peak MB.
measure() {
  local name=$1
  shift
  rm -rf "${TMP:?}"/* "$OUT/out.txt"
  local peakFile="$OUT/peak" stats="$OUT/time"
  echo 0 >"$peakFile"
  (
    peak=0
    while :; do
      now=$(du -sb "$TMP" 2>/dev/null | cut -f1)
      if ((now > peak)); then
        peak=$now
        echo "$peak" >"$peakFile"
      fi
      sleep 0.5
    done
  ) &
  local sampler=$!
  "$TIME" -f "%e %M" -o "$stats" "$@" >/dev/null
  kill "$sampler"
  wait "$sampler" 2>/dev/null || true
  read -r wall rss <"$stats"
  printf '%s\t%s s\t%d MiB\t%d MB\n' "$name" "$wall" $((rss / 1024)) $(($(cat "$peakFile") / 1000000))
  rm -f "$OUT/out.txt"
}

echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
for COUNT in "${COUNTS[@]}"; do
  LIST="$DATA/addresses-$COUNT-$SEED.txt"
  if [[ ! -s $LIST ]]; then
    echo "bench: generating $COUNT addresses into $LIST" >&2
    "$BUILD_DIR/bench/tolvarix_bench_gen" "$COUNT" "$SEED" >"$LIST.part"
    mv "$LIST.part" "$LIST"
  fi
  echo "$COUNT addresses, $(($(stat -c %s "$LIST") / 1000000)) MB, --memory $MEMORY"
  for op in dedupe scramble; do
    flag=-f
    [[ $op == dedupe ]] && flag="-f -u"
    measure "tolvarix-cli $op" "$CLI" "$op" -q --memory "$MEMORY" --temporary-directory "$TMP" \
      -o "$OUT/out.txt" "$LIST"
    # shellcheck disable=SC2086
    measure "sort $flag" env LC_ALL=C sort $flag -S "$MEMORY" -T "$TMP" -o "$OUT/out.txt" "$LIST"
  done
done
rm -rf "$OUT"
