#!/usr/bin/env bash
# Times every tolvarix-cli operation beside its classic peer on one generated list.
#
#   bench/run.sh [COUNT]        (default 10000000 addresses, about 230 MB)
#
# Builds a Release tree (BUILD_DIR, default build-bench), generates the list once into
# bench/data/, then runs each pair REPEAT times (default 3) on a warm page cache and
# prints the median wall time and the largest peak memory of both. Needs GNU time at /usr/bin/time (Debian package "time").
#
# Then, unless SECTIONS leaves them out (default "main locales cores shapes"):
#   locales  dedupe and scramble of lists with 5%, 30% and 100% non-ASCII addresses in
#            C.UTF-8 and zh_CN.UTF-8 (made with localedef when missing), against the
#            all-ASCII list in the same locale and against GNU sort (LC_ALL=C);
#   cores    dedupe on 1, 2, 4 and 8 cores and on all of them (taskset), with user and
#            system time: the system time shows the kernel's page handling;
#   shapes   scramble of lists in the shapes that drive a plain partition sort
#            quadratic (sorted + reversed, organ pipe, sorted + its own prefix), against
#            the same entries shuffled (SHAPE_COUNT entries, default 2000000).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-10000000}
REPEAT=${REPEAT:-3}
SEED=${SEED:-20261220}
OUT="$BENCH/out"

# shellcheck source=common.sh
source "$BENCH/common.sh"
mkdir -p "$OUT"
EXCL=$(exclusion_list)
KW1=mail KW2=123

export LC_ALL=C
cat "$LIST" "$EXCL" >/dev/null # warm the page cache
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

# measure NAME COMMAND...: runs it REPEAT times with stdout to $OUT/NAME.stdout; sets WALL
# to the median wall time, SPREAD to the fastest-slowest, PEAK_KB to the largest peak and
# USER_S, SYS_S to the median user and system seconds.
median() { sort -n | awk '{ w[NR] = $1 } END { print w[int((NR + 1) / 2)] }'; }
measure() {
  local name=$1
  shift
  local -a walls=() users=() syss=()
  local peak=0 wall kb user sys
  for ((run = 0; run < REPEAT; run++)); do
    rm -rf "${OUT:?}/$name".* "$OUT/$name-"*
    sync # let earlier runs' writeback finish before the clock starts
    local status=0
    "$TIME" -f '%e %M %U %S' -o "$OUT/$name.time" "$@" >"$OUT/$name.stdout" 2>"$OUT/$name.stderr" ||
      status=$?
    # grep exits 1 when it selects no line; anything else is a failure worth a word.
    if ((status > 1)) || [[ -s $OUT/$name.stderr ]]; then
      echo "bench: '$name' exited $status: $(tail -n 3 "$OUT/$name.stderr")" >&2
    fi
    read -r wall kb user sys < <(tail -n 1 "$OUT/$name.time")
    walls+=("$wall")
    users+=("$user")
    syss+=("$sys")
    if ((kb > peak)); then peak=$kb; fi
  done
  WALL=$(printf '%s\n' "${walls[@]}" | median)
  USER_S=$(printf '%s\n' "${users[@]}" | median)
  SYS_S=$(printf '%s\n' "${syss[@]}" | median)
  SPREAD=$(printf '%s\n' "${walls[@]}" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }')
  PEAK_KB=$peak
}

ROWS=()
SPREADS=()
SORT_PEAK_KB=0
# row OP GOAL PEER-NAME -- OUR-ARGS... -- PEER-COMMAND...
row() {
  local op=$1 goal=$2 peer=$3
  shift 3
  [[ $1 == -- ]] && shift
  local -a mine=() theirs=()
  while [[ $1 != -- ]]; do mine+=("$1"); shift; done
  shift
  theirs=("$@")
  measure "ours-$op" "$CLI" "$op" -q "${mine[@]}"
  local ow=$WALL ok=$PEAK_KB os=$SPREAD
  measure "peer-$op" "${theirs[@]}"
  local pw=$WALL pk=$PEAK_KB ps=$SPREAD
  ROWS+=("$op|$peer|$ow|$pw|$ok|$pk|$goal|$(check "$op")")
  SPREADS+=("$op: ours $os s, peer $ps s")
}

# check OP: do our output and the peer's agree? Byte for byte where both write the same
# bytes; otherwise by the number of lines (the order of equal keys and the place of the
# suffix before or after the CR differ by design).
lines() { cat "$@" | wc -l; }
check() {
  local op=$1
  case $op in
    merge | delete | exclude)
      cmp -s "$OUT/ours-$op.out" "$OUT/peer-$op.out" && echo identical || echo DIFFERENT ;;
    stats)
      # The distinct entries are what dedupe keeps.
      [[ $(sed -n 's/^distinct entries: //p' "$OUT/ours-stats.stdout") == $(lines "$OUT/ours-dedupe.out") ]] &&
        echo "distinct = dedupe" || echo DIFFERENT ;;
    dedupe-removed)
      cmp -s "$OUT/ours-dedupe-removed.out" "$OUT/ours-dedupe.out" &&
        [[ $(($(lines "$OUT/ours-dedupe-removed.out") + $(lines "$OUT/ours-dedupe-removed.removed"))) == \
           $(lines "$LIST") ]] && echo "kept+removed=all" || echo DIFFERENT ;;
    split)
      [[ $(lines "$OUT"/ours-split/*) == $(lines "$OUT"/peer-split/*) &&
         $(ls "$OUT/ours-split" | wc -l) == $(ls "$OUT/peer-split" | wc -l) ]] &&
        echo "same lines, files" || echo DIFFERENT ;;
    *)
      [[ $(lines "$OUT/ours-$op.out") == $(lines "$OUT/peer-$op.out") ]] &&
        echo "same lines" || echo DIFFERENT ;;
  esac
}

SECTIONS=${SECTIONS:-main locales cores shapes}
has_section() { [[ " $SECTIONS " == *" $1 "* ]]; }

if has_section main; then
row merge 2.0 "cat" -- -o "$OUT/ours-merge.out" "$LIST" -- \
  sh -c 'cat "$0" >"$1"' "$LIST" "$OUT/peer-merge.out"
row group 0.5 "sort -t@ -k2,2f" -- -o "$OUT/ours-group.out" "$LIST" -- \
  sh -c 'sort -t@ -k2,2f "$0" >"$1"' "$LIST" "$OUT/peer-group.out"
row scramble 0.5 "sort -f" -- -o "$OUT/ours-scramble.out" "$LIST" -- \
  sh -c 'sort -f "$0" >"$1"' "$LIST" "$OUT/peer-scramble.out"
SORT_PEAK_KB=$(echo "${ROWS[-1]}" | cut -d'|' -f6)
row dedupe 0.5 "sort -f -u" -- -o "$OUT/ours-dedupe.out" "$LIST" -- \
  sh -c 'sort -f -u "$0" >"$1"' "$LIST" "$OUT/peer-dedupe.out"
# Beside dedupe, with tolvarix's own dedupe as the peer: stats takes no longer, and
# --removed costs one more write.
IFS='|' read -r _ _ DEDUPE_WALL _ DEDUPE_KB _ <<<"${ROWS[-1]}"
DEDUPE_SPREAD=${SPREADS[-1]#*ours }
DEDUPE_SPREAD=${DEDUPE_SPREAD%%,*}
beside() {
  local name=$1 goal=$2
  shift 2
  measure "ours-$name" "$CLI" "$@"
  ROWS+=("$name|tolvarix dedupe|$WALL|$DEDUPE_WALL|$PEAK_KB|$DEDUPE_KB|$goal|$(check "$name")")
  SPREADS+=("$name: ours $SPREAD s, dedupe $DEDUPE_SPREAD")
}
beside stats 1.0 stats -q "$LIST"
beside dedupe-removed 1.5 dedupe -q --removed "$OUT/ours-dedupe-removed.removed" \
  -o "$OUT/ours-dedupe-removed.out" "$LIST"
row exclude 0.5 "grep -v -x -i -F -f" -- --exclude "$EXCL" -o "$OUT/ours-exclude.out" "$LIST" -- \
  sh -c 'grep -v -x -i -F -f "$0" "$1" >"$2"' "$EXCL" "$LIST" "$OUT/peer-exclude.out"
row delete 0.5 "grep -v -i -F -e -e" -- --keywords "$KW1,$KW2" -o "$OUT/ours-delete.out" "$LIST" -- \
  sh -c 'grep -v -i -F -e "$0" -e "$1" "$2" >"$3"' "$KW1" "$KW2" "$LIST" "$OUT/peer-delete.out"
rm -rf "$OUT/ours-split" "$OUT/peer-split"
mkdir -p "$OUT/ours-split" "$OUT/peer-split"
row split 0.5 "split -l" -- --size 200000 -o "$OUT/ours-split/piece.txt" "$LIST" -- \
  split -l 200000 "$LIST" "$OUT/peer-split/piece"
row append 0.5 "sed 's/\$/,/'" -- --suffix , -o "$OUT/ours-append.out" "$LIST" -- \
  sh -c 'sed "s/\$/,/" "$0" >"$1"' "$LIST" "$OUT/peer-append.out"

input_mb=$(awk -v b="$INPUT_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }')
{
echo
echo "Input: $COUNT addresses, $input_mb MiB ($LIST); $(nproc) cores; peers with LC_ALL=C;"
echo "median wall time of $REPEAT runs, largest peak resident memory;"
echo "load average before the runs $LOAD_BEFORE, after $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '| %-14s | %-20s | %8s | %8s | %6s | %10s | %10s | %-5s | %-17s | %s |\n' \
  operation peer "ours s" "peer s" ratio "ours MiB" "peer MiB" goal output verdict
echo "|----------------|----------------------|----------|----------|--------|------------|------------|-------|-------------------|---------|"
for r in "${ROWS[@]}"; do
  IFS='|' read -r op peer ow pw ok pk goal same <<<"$r"
  awk -v same="$same" -v op="$op" -v peer="$peer" -v ow="$ow" -v pw="$pw" -v ok="$ok" -v pk="$pk" \
    -v goal="$goal" -v inb="$INPUT_BYTES" -v sortk="$SORT_PEAK_KB" 'BEGIN {
    ratio = pw > 0 ? ow / pw : 0
    peakx = ok * 1024 / inb
    maxx = op == "merge" ? 2.5 : 4
    verdict = ""
    if (pw == 0) verdict = verdict "too fast to compare; "
    else if (ratio > goal) verdict = verdict sprintf("time %.2fx > %.1fx; ", ratio, goal)
    if ((op == "merge" && peakx >= maxx) || (op != "merge" && peakx > maxx))
      verdict = verdict sprintf("peak %.2fx input; ", peakx)
    # The sorting operations against their own sort run, the others against sort -f.
    sortref = (op == "group" || op == "scramble" || op == "dedupe") ? pk : sortk
    if (op != "merge" && ok >= sortref) verdict = verdict "peak not below GNU sort; "
    sub(/; $/, "", verdict)
    if (verdict == "") verdict = "met"
    printf "| %-14s | %-20s | %8.2f | %8.2f | %6.2f | %10.1f | %10.1f | <=%-3s | %-17s | %s |\n",
      op, peer, ow, pw, ratio, ok / 1024, pk / 1024, goal, same, verdict
  }'
done
echo
echo "Fastest-slowest of the $REPEAT runs:"
printf -- '- %s\n' "${SPREADS[@]}"
} | tee "$OUT/results.md"
fi

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

if has_section locales; then
  {
    echo
    echo "Non-ASCII addresses: $COUNT per list; $(nproc) cores; ours in the locale named,"
    echo "GNU sort with LC_ALL=C; median of $REPEAT runs; peak/input is our peak memory over the list's size"
    echo
    echo "| locale      | op       | non-ASCII | ours s | all-ASCII s | vs ASCII | sort s | vs sort | ours MiB | sort MiB | peak/input |"
    echo "|-------------|----------|-----------|--------|-------------|----------|--------|---------|----------|----------|------------|"
    for loc in C.UTF-8 zh_CN.UTF-8; do
      if ! ensure_locale "$loc"; then
        echo "| $loc | (the locale could not be made) |"
        continue
      fi
      for op in dedupe scramble; do
        peerflag=-f
        [[ $op == dedupe ]] && peerflag="-f -u"
        measure "ascii-$op" env LC_ALL="$loc" "$CLI" "$op" -q -o "$OUT/ascii-$op.out" "$LIST"
        aw=$WALL
        for share in 5 30 100; do
          L=$(list_with "$COUNT" "$share")
          measure "na-$op" env LC_ALL="$loc" "$CLI" "$op" -q -o "$OUT/na-$op.out" "$L"
          ow=$WALL ok=$PEAK_KB
          measure "na-sort-$op" sh -c "sort $peerflag \"\$0\" >\"\$1\"" "$L" "$OUT/na-sort-$op.out"
          pw=$WALL pk=$PEAK_KB
          px=$(awk -v k="$ok" -v b="$(stat -c %s "$L")" 'BEGIN { printf "%.2f", k * 1024 / b }')
          printf '| %-11s | %-8s | %8s%% | %6.2f | %11.2f | %8s | %6.2f | %7s | %8s | %8s | %10s |\n' \
            "$loc" "$op" "$share" "$ow" "$aw" "$(ratio "$ow" "$aw")" "$pw" "$(ratio "$ow" "$pw")" \
            "$(mib "$ok")" "$(mib "$pk")" "${px}x"
        done
      done
    done
  } | tee -a "$OUT/results.md"
fi

if has_section cores; then
  {
    echo
    echo "Cores: dedupe of the all-ASCII list of $COUNT addresses on the first N cores (taskset);"
    echo "median of $REPEAT runs (merge by cores: bench/streaming.sh)"
    echo
    echo "| cores | dedupe s | speed-up | user s | sys s | fastest-slowest s |"
    echo "|-------|----------|----------|--------|-------|-------------------|"
    base_d=""
    all=$(nproc) counts="1 2 4 8"
    if ((all > 8)); then counts+=" $all"; fi
    for n in $counts; do
      if ((n > all)); then break; fi
      measure "cores-dedupe" taskset -c "0-$((n - 1))" "$CLI" dedupe -q -o "$OUT/cores-dedupe.out" "$LIST"
      dw=$WALL
      base_d=${base_d:-$dw}
      printf '| %5s | %8.2f | %8s | %6.2f | %5.2f | %17s |\n' "$n" "$dw" "$(ratio "$base_d" "$dw")" \
        "$USER_S" "$SYS_S" "$SPREAD"
    done
  } | tee -a "$OUT/results.md"
fi

if has_section shapes; then
  SHAPE_COUNT=${SHAPE_COUNT:-2000000}
  SHAPES="$DATA/shapes-$SHAPE_COUNT-$SEED"
  mkdir -p "$SHAPES"
  if [[ ! -s $SHAPES/sorted-reversed.txt ]]; then
    # Sorted in our own order, distinct, so that the shapes are exact.
    head -n "$SHAPE_COUNT" "$LIST" >"$SHAPES/part.txt"
    "$CLI" dedupe -q -o "$SHAPES/sorted.txt" "$SHAPES/part.txt" >/dev/null
    tac "$SHAPES/sorted.txt" >"$SHAPES/reversed.txt"
    cat "$SHAPES/sorted.txt" "$SHAPES/reversed.txt" >"$SHAPES/sorted-reversed.txt"
    { awk 'NR % 2 == 1' "$SHAPES/sorted.txt"; awk 'NR % 2 == 0' "$SHAPES/sorted.txt" | tac; } \
      >"$SHAPES/organ-pipe.txt"
    lines=$(wc -l <"$SHAPES/sorted.txt")
    { cat "$SHAPES/sorted.txt"; head -n $((lines / 3)) "$SHAPES/sorted.txt"; } >"$SHAPES/own-prefix.txt"
  fi
  {
    echo
    echo "Shapes: scramble of lists built from $SHAPE_COUNT addresses (deduplicated, then sorted in"
    echo "our order), against the same lines shuffled; median of $REPEAT runs"
    echo
    echo "| shape           | lines    | shape s | shuffled s | ratio |"
    echo "|-----------------|----------|---------|------------|-------|"
    for shape in sorted-reversed organ-pipe own-prefix; do
      f="$SHAPES/$shape.txt"
      [[ -s $SHAPES/$shape-shuffled.txt ]] || shuf --random-source=<(yes) "$f" >"$SHAPES/$shape-shuffled.txt"
      measure "shape" "$CLI" scramble -q -o "$OUT/shape.out" "$f"
      sw=$WALL
      measure "shape-shuffled" "$CLI" scramble -q -o "$OUT/shape-shuffled.out" "$SHAPES/$shape-shuffled.txt"
      hw=$WALL
      printf '| %-15s | %8s | %7.2f | %10.2f | %5s |\n' "$shape" "$(wc -l <"$f")" "$sw" "$hw" \
        "$(ratio "$sw" "$hw")"
    done
  } | tee -a "$OUT/results.md"
fi

# The streaming operations on a list of 40 million addresses, and merge on 1-8 cores.
if [[ ${STREAMING:-1} == 1 ]]; then "$BENCH/streaming.sh"; fi
