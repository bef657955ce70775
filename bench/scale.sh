#!/usr/bin/env bash
# Proves the recipes of docs/SCALE.md: Dask (scale/dask_tidy.py on a local cluster of
# worker processes) and DuckDB, working on the output of `tolvarix-cli keys`, give what
# `dedupe`, `scramble` and `exclude` give; prints the wall times of each side by side.
#
#   bench/scale.sh [COUNT]      (default 3000000 addresses)
#
# The list is the bench generator's with case variants and SHARE percent (default 30)
# non-ASCII local parts, read in LOCALE (default C.UTF-8). Checks, byte for byte:
# - Dask's exclude equals tolvarix-cli's; Dask's dedupe and scramble equal the keys put
#   in byte order with equal keys in list order (`LC_ALL=C sort -s`, first of each class
#   for dedupe), and hold the same classes in the same order as tolvarix-cli's, with the
#   same members in each (the order within a class is the in-memory sort's own);
# - DuckDB's dedupe holds the same classes in the same order, its exclude the same bytes.
#
# Installs python3-distributed and python3-pandas with apt-get when Debian's own
# /usr/bin/python3 lacks them (needs root), and DuckDB's Node.js client (@duckdb/node-api,
# whose platform package carries the engine) from the npm registry into a scratch folder
# (SCRATCH, default a new temporary folder, removed at the end unless given); without
# network access to the registry the DuckDB part is skipped with a message. WORKERS
# (default 3) is the local cluster's worker processes. Needs GNU time and iconv. A
# benchmark: not part of the test command.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-3000000}
SEED=${SEED:-20261220}
SHARE=${SHARE:-30}
WORKERS=${WORKERS:-3}
RUN_LOCALE=${LOCALE:-C.UTF-8}
# Debian's interpreter, where the apt packages are; another python3 on PATH may hide it.
PYTHON=/usr/bin/python3
# The last release line checked with Node.js 20 (the engine is DuckDB 1.4.4).
DUCKDB_CLIENT=${DUCKDB_CLIENT:-@duckdb/node-api@1.4.4-r.4}

# shellcheck source=common.sh
source "$BENCH/common.sh"
LIST=$(list_with "$COUNT" "$SHARE")
ensure_locale "$RUN_LOCALE" || {
  echo "bench: the locale $RUN_LOCALE is missing and cannot be made" >&2
  exit 2
}
if [[ -n ${SCRATCH:-} ]]; then
  mkdir -p "$SCRATCH"
else
  SCRATCH=$(mktemp -d)
  trap 'rm -rf "$SCRATCH"' EXIT
fi
OUT="$SCRATCH/out"
mkdir -p "$OUT"

if ! "$PYTHON" -c 'import distributed, pandas' 2>/dev/null; then
  echo "bench: installing python3-distributed and python3-pandas" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    python3-distributed python3-pandas >&2
fi

duckdb=yes
if [[ ! -d $SCRATCH/node_modules/@duckdb/node-api ]]; then
  echo "bench: installing $DUCKDB_CLIENT into $SCRATCH" >&2
  # No install scripts: the platform package ships the engine built, and npm checks it
  # against the registry's checksum.
  if ! npm install --prefix "$SCRATCH" --no-save --no-audit --no-fund --ignore-scripts \
    "$DUCKDB_CLIENT" >&2; then
    echo "bench: $DUCKDB_CLIENT could not be installed (no network?): DuckDB skipped" >&2
    duckdb=
  fi
fi
[[ -z $duckdb ]] || cp "$BENCH/scale_run.mjs" "$SCRATCH/"

EXCL="$OUT/exclusion.txt"
step=$((COUNT / 100000 > 0 ? COUNT / 100000 : 1))
awk -v s="$step" 'NR % s == 0' "$LIST" | head -n 100000 >"$EXCL"
export LC_ALL=$RUN_LOCALE
cat "$LIST" "$EXCL" >/dev/null

# timed NAME COMMAND...: wall seconds into SECONDS_OF[NAME].
declare -A SECONDS_OF
timed() {
  local name=$1
  shift
  "$TIME" -f '%e' -o "$OUT/$name.time" "$@" >"$OUT/$name.stdout" 2>"$OUT/$name.stderr" || {
    echo "bench: '$name' failed: $(tail -n 3 "$OUT/$name.stderr")" >&2
    exit 1
  }
  SECONDS_OF[$name]=$(tail -n 1 "$OUT/$name.time")
}

for op in dedupe scramble; do timed "$op" "$CLI" "$op" -q -o "$OUT/$op.txt" "$LIST"; done
timed exclude "$CLI" exclude -q --exclude "$EXCL" -o "$OUT/exclude.txt" "$LIST"
timed keys "$CLI" keys -q -o "$OUT/list.keys" "$LIST"
timed keys-exclusion "$CLI" keys -q -o "$OUT/exclusion.keys" "$EXCL"

DASK=("$PYTHON" "$ROOT/scale/dask_tidy.py" --workers "$WORKERS")
for op in dedupe scramble; do
  timed "dask-$op" "${DASK[@]}" "$op" -o "$OUT/dask-$op.txt" "$OUT/list.keys"
done
timed dask-exclude "${DASK[@]}" exclude --exclude "$OUT/exclusion.keys" \
  -o "$OUT/dask-exclude.txt" "$OUT/list.keys"

if [[ -n $duckdb ]]; then
  # DuckDB reads text as UTF-8, or as Latin-1 (one character per byte, but refusing the
  # bytes 0x80 to 0x9F); a list that is UTF-8 is read as it is.
  if iconv -f UTF-8 -t UTF-8 "$LIST" >/dev/null 2>&1; then encoding=utf-8; else encoding=latin-1; fi
  timed duckdb node "$SCRATCH/scale_run.mjs" "$BENCH/scale_queries.sql" \
    "LIST_KEYS=$OUT/list.keys" "EXCLUSION_KEYS=$OUT/exclusion.keys" \
    "DEDUPED=$OUT/duck-dedupe.lf" "EXCLUDED=$OUT/duck-exclude.lf" "ENCODING=$encoding"
  # DuckDB wrote the text as UTF-8 with LF: back to the list's bytes, CR LF.
  back() {
    if [[ $encoding == utf-8 ]]; then sed 's/$/\r/' "$1"; else
      iconv -f UTF-8 -t ISO-8859-1 "$1" | sed 's/$/\r/'
    fi >"$2"
  }
  back "$OUT/duck-dedupe.lf" "$OUT/duck-dedupe.txt"
  back "$OUT/duck-exclude.lf" "$OUT/duck-exclude.txt"
fi

# The contract's order: keys in byte order, equal keys in list order.
TAB=$(printf '\t')
LC_ALL=C sort -s -t"$TAB" -k1,1 -S 1G -T "$OUT" "$OUT/list.keys" | cut -f2- >"$OUT/by-key.txt"
LC_ALL=C sort -s -u -t"$TAB" -k1,1 -S 1G -T "$OUT" "$OUT/list.keys" | cut -f2- \
  >"$OUT/first-by-key.txt"

# keyed FILE: FILE.keys, the keys of FILE's entries, made once.
keyed() { [[ -s $1.keys ]] || "$CLI" keys -q -o "$1.keys" "$1" >/dev/null; }
same() { cmp -s "$1" "$2"; }
# same_classes A B: the same classes in the same order.
same_classes() {
  keyed "$1" && keyed "$2" && same <(cut -f1 "$1.keys") <(cut -f1 "$2.keys")
}
# same_members A B: the same classes in the same order, each with the same entries.
same_members() {
  same_classes "$1" "$2" &&
    same <(LC_ALL=C sort -S 1G -T "$OUT" "$1.keys") <(LC_ALL=C sort -S 1G -T "$OUT" "$2.keys")
}
verdict() { "$@" && echo yes || echo NO; }

check_dedupe="bytes as sort -s: $(verdict same "$OUT/dask-dedupe.txt" "$OUT/first-by-key.txt");"
check_dedupe+=" classes as tolvarix-cli: $(verdict same_classes "$OUT/dask-dedupe.txt" \
  "$OUT/dedupe.txt")"
check_scramble="bytes as sort -s: $(verdict same "$OUT/dask-scramble.txt" "$OUT/by-key.txt");"
check_scramble+=" classes and members as tolvarix-cli: $(verdict same_members \
  "$OUT/dask-scramble.txt" "$OUT/scramble.txt")"
check_exclude="bytes as tolvarix-cli: $(verdict same "$OUT/dask-exclude.txt" "$OUT/exclude.txt")"
if [[ -n $duckdb ]]; then
  check_duck_dedupe="classes as tolvarix-cli: $(verdict same_classes "$OUT/duck-dedupe.txt" \
    "$OUT/dedupe.txt")"
  check_duck_exclude="bytes as tolvarix-cli: $(verdict same "$OUT/duck-exclude.txt" \
    "$OUT/exclude.txt")"
fi

lines() { wc -l <"$1"; }
list_bytes=$(stat -c %s "$LIST")
keys_bytes=$(stat -c %s "$OUT/list.keys")
echo
echo "Input: $COUNT addresses, $SHARE% non-ASCII ($LIST), $LC_ALL;"
echo "exclusion file of $(lines "$EXCL") lines; $(nproc) cores;"
echo "Dask $("$PYTHON" -c 'import dask; print(dask.__version__)') on a local cluster of" \
  "$WORKERS worker processes (Python $("$PYTHON" -c 'import sys; print(sys.version.split()[0])'))"
[[ -z $duckdb ]] || echo "$DUCKDB_CLIENT on Node.js $(node --version)"
echo "keys of the list: $keys_bytes bytes, $(awk -v k="$keys_bytes" -v l="$list_bytes" \
  'BEGIN { printf "%.2f", k / l }') times the list's $list_bytes; one run each"
echo
printf '| %-8s | %12s | %9s | %9s | %s |\n' operation "tolvarix-cli" "Dask" "DuckDB" check
echo "|----------|--------------|-----------|-----------|-------|"
printf '| %-8s | %12s | %9s | %9s | %s |\n' keys "${SECONDS_OF[keys]}" "" "" \
  "and ${SECONDS_OF[keys-exclusion]} s for the exclusion file; $(lines "$OUT/list.keys") lines"
printf '| %-8s | %12s | %9s | %9s | %s |\n' dedupe "${SECONDS_OF[dedupe]}" \
  "${SECONDS_OF[dask-dedupe]}" "" "$(lines "$OUT/dedupe.txt") lines; Dask: $check_dedupe"
printf '| %-8s | %12s | %9s | %9s | %s |\n' scramble "${SECONDS_OF[scramble]}" \
  "${SECONDS_OF[dask-scramble]}" "" "Dask: $check_scramble"
printf '| %-8s | %12s | %9s | %9s | %s |\n' exclude "${SECONDS_OF[exclude]}" \
  "${SECONDS_OF[dask-exclude]}" "" "$(lines "$OUT/exclude.txt") lines; Dask: $check_exclude"
if [[ -n $duckdb ]]; then
  printf '| %-8s | %12s | %9s | %9s | %s |\n' "both" "" "" "${SECONDS_OF[duckdb]}" \
    "DuckDB dedupe: $check_duck_dedupe; exclude: $check_duck_exclude"
  echo
  sed 's/^/  /' "$OUT/duckdb.stderr"
fi
echo
grep -h '^dask_tidy' "$OUT"/dask-*.stderr | sed 's/^/  /'
! grep -q 'NO' <<<"$check_dedupe $check_scramble $check_exclude ${check_duck_dedupe:-} ${check_duck_exclude:-}"
