#!/bin/bash
# Builds every fuzz/fuzz_*.cpp target with clang's libFuzzer (in build-fuzz/) and runs each for a
# bounded time over its corpus in fuzz/corpus/<target>/. Crashes, leaks and time-outs are saved as
# fuzz/corpus/<target>/crash-* so that they become regression inputs, which the normal build
# replays under CTest.
#
# Usage: fuzz/run.sh [SECONDS] [TARGET...]     (default 60 seconds a target, every target)
# Environment: FUZZ_JOBS   parallel targets (default 3), FUZZ_MAX_LEN   input size cap (65600)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
JOBS=${FUZZ_JOBS:-3}
MAX_LEN=${FUZZ_MAX_LEN:-65600}

command -v clang++ >/dev/null || { echo "fuzz/run.sh: clang++ is needed" >&2; exit 1; }

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined" >/dev/null

if [ $# -gt 0 ]; then
  TARGETS="$*"
else
  TARGETS=$(for f in fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)
fi
# shellcheck disable=SC2086
cmake --build build-fuzz -j"$JOBS" --target $TARGETS >/dev/null

mkdir -p build-fuzz/logs
run_one() {
  local t=$1
  local corpus=$ROOT/fuzz/corpus/$t
  local work=$ROOT/build-fuzz/corpus/$t   # grows while fuzzing; kept out of the repository
  mkdir -p "$corpus" "$work"
  "$ROOT/build-fuzz/$t" "$work" "$corpus" \
    -max_total_time="$SECONDS_EACH" -max_len="$MAX_LEN" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$corpus/" -print_final_stats=1 \
    >"$ROOT/build-fuzz/logs/$t.log" 2>&1
  local rc=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$ROOT/build-fuzz/logs/$t.log" | grep -o '[0-9]*$' || echo '?')
  if [ $rc -eq 0 ]; then
    echo "$t: clean, $runs runs in ${SECONDS_EACH}s"
  else
    echo "$t: FAILED (exit $rc), see build-fuzz/logs/$t.log; inputs saved in fuzz/corpus/$t/"
  fi
  return $rc
}

status=0
pids=()
names=()
for t in $TARGETS; do
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  if [ ${#pids[@]} -ge "$JOBS" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
