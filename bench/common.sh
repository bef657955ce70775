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
