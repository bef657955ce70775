#!/usr/bin/env bash
# Runs every operation of two tolvarix-cli builds on the same lists and compares what they
# write, byte for byte: the output, the removed and invalid files, split's pieces, stats in
# its three formats, the report line and the exit status. For a change meant to keep
# behaviour as it is (a refactor), the two must agree on everything.
#
#   bench/same_output.sh OLD_CLI NEW_CLI LIST...
#
# Each LIST is run in C.UTF-8 and, when the system has it or can make it, zh_CN.UTF-8.
set -uo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 OLD_CLI NEW_CLI LIST..." >&2
  exit 2
fi
OLD=$1 NEW=$2
shift 2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
status=0
compared=0

# run WHICH NAME ARGS...: runs one build in $WORK/WHICH/NAME/, output files named there.
run() {
  local which=$1 name=$2 cli
  shift 2
  [[ $which == old ]] && cli=$OLD || cli=$NEW
  local dir="$WORK/$which/$name"
  mkdir -p "$dir"
  (cd "$dir" && "$cli" "$@" <"${STDIN:-/dev/null}" >stdout 2>stderr; echo "exit $?" >>stdout)
}

# case NAME ARGS...: runs both and compares every file they wrote.
case_() {
  local name=$1
  shift
  run old "$name" "$@"
  run new "$name" "$@"
  compared=$((compared + 1))
  if ! diff -r -q "$WORK/old/$name" "$WORK/new/$name" >/dev/null; then
    echo "DIFFER: $name ($*)" >&2
    LC_ALL=C diff -r -q "$WORK/old/$name" "$WORK/new/$name" | sed "s|$WORK/||g" >&2
    status=1
  fi
  rm -rf "$WORK/old/$name" "$WORK/new/$name"
}

locales=(C.UTF-8)
if locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' ||
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 2>/dev/null; then
  locales+=(zh_CN.UTF-8)
fi

for list in "$@"; do
  list=$(realpath "$list")
  excl="$WORK/exclusion.txt"
  awk 'NR % 97 == 0' "$list" >"$excl"
  printf 'qq.com\n=163.com\n# comment\n' >"$WORK/domains.txt"
  "$NEW" hash -q --algorithm md5 "$excl" >"$WORK/hashed.txt" 2>/dev/null
  base=$(basename "$list")
  for loc in "${locales[@]}"; do
    export LC_ALL=$loc
    tag="$base-$loc"
    for op in group scramble merge dedupe; do
      removed=()
      [[ $op == dedupe ]] && removed=(--removed removed.txt)
      case_ "$tag-$op" "$op" -o out.txt "${removed[@]}" "$list"
      case_ "$tag-$op-lf" "$op" --line-end lf -o out.txt "$list"
    done
    for op in group scramble dedupe; do
      removed=()
      [[ $op == dedupe ]] && removed=(--removed removed.txt)
      case_ "$tag-$op-mailbox" "$op" --match mailbox -o out.txt "${removed[@]}" "$list"
    done
    case_ "$tag-exclude" exclude --exclude "$excl" -o out.txt --removed removed.txt "$list"
    case_ "$tag-exclude-mailbox" exclude --match mailbox --exclude "$excl" -o out.txt --removed removed.txt "$list"
    case_ "$tag-exclude-domains" exclude --exclude-domains "$WORK/domains.txt" -o out.txt --removed removed.txt "$list"
    case_ "$tag-exclude-hashed" exclude --exclude-hashed "$WORK/hashed.txt" -o out.txt --removed removed.txt "$list"
    case_ "$tag-delete" delete --keywords "mail,123,QQ" -o out.txt --removed removed.txt "$list"
    case_ "$tag-append" append --suffix ",x" -o out.txt "$list"
    case_ "$tag-split" split --size 100000 --digits 3 -o piece.txt "$list"
    for format in text csv json; do
      case_ "$tag-stats-$format" stats --format "$format" "$list"
    done
    case_ "$tag-keys" keys -o out.txt "$list"
    case_ "$tag-check" check -o out.txt --invalid invalid.txt "$list"
    case_ "$tag-hash" hash --algorithm sha256 -o out.txt "$list"
    case_ "$tag-extract" extract -o out.txt --invalid invalid.txt "$list"
    STDIN=$list case_ "$tag-merge-stdin" merge -
  done
done
echo "same_output: $compared runs compared, $([[ $status -eq 0 ]] && echo "all identical" || echo "some differ")"
exit "$status"
