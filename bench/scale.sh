#!/usr/bin/env bash
# Proves the recipe of docs/SCALE.md: DuckDB, working on the output of `tolvarix-cli keys`,
# finds the same classes in the same order as `dedupe` and removes the same entries as
# `exclude`; prints the wall times of both side by side.
#
#   bench/scale.sh [COUNT]      (default 3000000 addresses)
#
# Installs DuckDB's Node.js client (@duckdb/node-api, whose platform package carries the
# engine) from the npm registry into a scratch folder (SCRATCH, default a new temporary
# folder, removed at the end unless given). Needs Node.js and npm, network access to the
# registry, GNU time and iconv. A benchmark: not part of the test command.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BENCH="$ROOT/bench"
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}
COUNT=${1:-3000000}
SEED=${SEED:-20261220}
# The last release line checked with Node.js 20 (the engine is DuckDB 1.4.4).
DUCKDB_CLIENT=${DUCKDB_CLIENT:-@duckdb/node-api@1.4.4-r.4}

# shellcheck source=common.sh
source "$BENCH/common.sh"
if [[ -n ${SCRATCH:-} ]]; then
  mkdir -p "$SCRATCH"
else
  SCRATCH=$(mktemp -d)
  trap 'rm -rf "$SCRATCH"' EXIT
fi
OUT="$SCRATCH/out"
mkdir -p "$OUT"

if [[ ! -d $SCRATCH/node_modules/@duckdb/node-api ]]; then
  echo "bench: installing $DUCKDB_CLIENT into $SCRATCH" >&2
  # No install scripts: the platform package ships the engine built, and npm checks it
  # against the registry's checksum.
  npm install --prefix "$SCRATCH" --no-save --no-audit --no-fund --ignore-scripts \
    "$DUCKDB_CLIENT" >&2
fi
cp "$BENCH/scale_run.mjs" "$SCRATCH/"

EXCL="$OUT/exclusion.txt"
step=$((COUNT / 100000 > 0 ? COUNT / 100000 : 1))
awk -v s="$step" 'NR % s == 0' "$LIST" | head -n 100000 >"$EXCL"
export LC_ALL=C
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

timed dedupe "$CLI" dedupe -q -o "$OUT/dedupe.txt" "$LIST"
timed exclude "$CLI" exclude -q --exclude "$EXCL" -o "$OUT/exclude.txt" "$LIST"
timed keys "$CLI" keys -q -o "$OUT/list.keys" "$LIST"
timed keys-exclusion "$CLI" keys -q -o "$OUT/exclusion.keys" "$EXCL"
timed duckdb node "$SCRATCH/scale_run.mjs" "$BENCH/scale_queries.sql" \
  "LIST_KEYS=$OUT/list.keys" "EXCLUSION_KEYS=$OUT/exclusion.keys" \
  "DEDUPED=$OUT/duck-dedupe.lf" "EXCLUDED=$OUT/duck-exclude.lf"

# DuckDB read the bytes as Latin-1 and wrote them as UTF-8 with LF: back to the bytes, CR LF.
back() { iconv -f UTF-8 -t ISO-8859-1 "$1" | sed 's/$/\r/' >"$2"; }
back "$OUT/duck-dedupe.lf" "$OUT/duck-dedupe.txt"
back "$OUT/duck-exclude.lf" "$OUT/duck-exclude.txt"

# Same classes in the same order: the keys of both dedupe outputs, line for line. The
# entry kept of a class may differ; its key may not.
"$CLI" keys -q -o "$OUT/dedupe.keys" "$OUT/dedupe.txt" >/dev/null
"$CLI" keys -q -o "$OUT/duck-dedupe.keys" "$OUT/duck-dedupe.txt" >/dev/null
cut -f1 "$OUT/dedupe.keys" >"$OUT/a"
cut -f1 "$OUT/duck-dedupe.keys" >"$OUT/b"
cmp -s "$OUT/a" "$OUT/b" && dedupe_check="same classes, same order" || dedupe_check=DIFFERENT
cmp -s "$OUT/exclude.txt" "$OUT/duck-exclude.txt" && exclude_check=identical ||
  exclude_check=DIFFERENT

lines() { wc -l <"$1"; }
echo
echo "Input: $COUNT addresses ($LIST), exclusion file of $(lines "$EXCL") lines;"
echo "$(nproc) cores; $DUCKDB_CLIENT on Node.js $(node --version); one run each"
echo
printf '| %-8s | %10s | %12s | %s |\n' step "seconds" "lines out" check
echo "|----------|------------|--------------|------|"
printf '| %-8s | %10s | %12s | %s |\n' "keys" "${SECONDS_OF[keys]}" "$(lines "$OUT/list.keys")" \
  "and ${SECONDS_OF[keys-exclusion]} s for the exclusion file"
printf '| %-8s | %10s | %12s | %s |\n' "dedupe" "${SECONDS_OF[dedupe]}" \
  "$(lines "$OUT/dedupe.txt")" "DuckDB: $(lines "$OUT/duck-dedupe.txt") lines, $dedupe_check"
printf '| %-8s | %10s | %12s | %s |\n' "exclude" "${SECONDS_OF[exclude]}" \
  "$(lines "$OUT/exclude.txt")" "DuckDB: $(lines "$OUT/duck-exclude.txt") lines, $exclude_check"
printf '| %-8s | %10s | %12s | %s |\n' "DuckDB" "${SECONDS_OF[duckdb]}" "" \
  "reading both key files, dedupe and exclusion together"
echo
sed 's/^/  /' "$OUT/duckdb.stderr"
awk -v d="${SECONDS_OF[duckdb]}" -v k="${SECONDS_OF[keys]}" -v a="${SECONDS_OF[dedupe]}" \
  -v b="${SECONDS_OF[exclude]}" 'BEGIN {
  printf "\nkeys + DuckDB / (dedupe + exclude) = %.2f\n", (k + d) / (a + b) }'
[[ $dedupe_check != DIFFERENT && $exclude_check != DIFFERENT ]]
