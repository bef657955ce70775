# Shared set-up of the benchmark scripts; source it after setting ROOT, BUILD_DIR, COUNT
# and SEED. Builds tolvarix-cli and the list generator in Release, generates the list of
# COUNT addresses once into bench/data/ and sets CLI, DATA, LIST, TIME and INPUT_BYTES.

TIME=/usr/bin/time
if [[ ! -x $TIME ]]; then
  echo "bench: GNU time is missing at $TIME (apt-get install time)" >&2
  exit 2
fi

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVARIX_BENCH=ON \
  -DTOLVARIX_GUI=OFF -DTOLVARIX_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target tolvarix-cli tolvarix_bench_gen >/dev/null
CLI="$BUILD_DIR/src/cli/tolvarix-cli"

DATA="$ROOT/bench/data"
mkdir -p "$DATA"
LIST="$DATA/addresses-$COUNT-$SEED.txt"
if [[ ! -s $LIST ]]; then
  echo "bench: generating $COUNT addresses into $LIST" >&2
  "$BUILD_DIR/bench/tolvarix_bench_gen" "$COUNT" "$SEED" >"$LIST.part"
  mv "$LIST.part" "$LIST"
fi
INPUT_BYTES=$(stat -c %s "$LIST")

# list_with COUNT SHARE: the path of a list of COUNT addresses (seed SEED) of which SHARE
# percent have a non-ASCII local part, generated on first use.
list_with() {
  local path="$DATA/addresses-$1-$SEED-nonascii$2.txt"
  if [[ ! -s $path ]]; then
    echo "bench: generating $1 addresses, $2% non-ASCII, into $path" >&2
    "$BUILD_DIR/bench/tolvarix_bench_gen" "$1" "$SEED" "$2" >"$path.part"
    mv "$path.part" "$path"
  fi
  echo "$path"
}

# ensure_locale NAME: makes the locale NAME (such as zh_CN.UTF-8) when the system lacks it,
# so that the command line and the peers see it; false when it cannot be made.
ensure_locale() {
  local want=${1//-/}
  want=${want,,}
  if locale -a 2>/dev/null | tr -d '-' | tr '[:upper:]' '[:lower:]' | grep -qx "$want"; then
    return 0
  fi
  command -v localedef >/dev/null || return 1
  localedef -i "${1%%.*}" -f "${1#*.}" "$1" 2>/dev/null
}

# exclusion_list: the path of the exclusion file for LIST, 100 000 lines drawn evenly from
# it (fewer for small lists), made on first use.
exclusion_list() {
  local path="$DATA/exclusion-$COUNT-$SEED.txt"
  if [[ ! -s $path ]]; then
    local step=$((COUNT / 100000 > 0 ? COUNT / 100000 : 1))
    awk -v s="$step" 'NR % s == 0' "$LIST" | head -n 100000 >"$path.part"
    mv "$path.part" "$path"
  fi
  echo "$path"
}
