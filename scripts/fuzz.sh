#!/bin/sh
# Runs every fuzz harness of tests/fuzz with libFuzzer, AddressSanitizer and
# UBSan for a while, and prints the executions and findings of each.
#
#   scripts/fuzz.sh [SECONDS]        (default 60 seconds per harness)
#
# Builds with clang into build-fuzz (or $VINDARO_FUZZ_BUILD_DIR). Each harness
# starts from its seed corpus (tests/fuzz/corpus/<name>) and grows its own
# working corpus in <build>/corpus/<name>; an input that breaks a harness is
# kept in <build>/findings/<name>/. Exits non-zero when anything was found.
set -eu
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-60}"
BUILD_DIR="${VINDARO_FUZZ_BUILD_DIR:-build-fuzz}"
./scripts/install-deps.sh --fuzz

LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DVINDARO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo $LAUNCHER >/dev/null

HARNESSES=$(ls tests/fuzz/corpus)
for name in $HARNESSES; do
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target "fuzz_$name" >/dev/null
done

status=0
printf "%-12s %10s %12s %8s %9s\n" "harness" "seconds" "executions" "corpus" "findings"
for name in $HARNESSES; do
  corpus="$BUILD_DIR/corpus/$name"
  findings="$BUILD_DIR/findings/$name"
  log="$BUILD_DIR/fuzz-$name.log"
  mkdir -p "$corpus" "$findings"
  cp -n tests/fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  # Full, deep stacks on every allocation, so the suppressions can see
  # through GLib and GStreamer's recursive parsers.
  ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=128 LSAN_OPTIONS="suppressions=$(pwd)/tests/fuzz/lsan.supp" \
  "$BUILD_DIR/tests/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$findings/" -rss_limit_mb=2048 "$corpus" >"$log" 2>&1 || true
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(ls "$findings" | wc -l)
  printf "%-12s %10s %12s %8s %9s\n" "$name" "$SECONDS_EACH" "${executions:-?}" \
    "$(ls "$corpus" | wc -l)" "$found"
  if [ "$found" -gt 0 ] || [ -z "$executions" ]; then
    status=1
    echo "  see $log and $findings" >&2
  fi
done
exit "$status"
