#!/bin/bash
# Builds the release configuration and runs the compression benchmark on a corpus of real pictures
# (made by ../shared/bench/make-corpus.sh when it is not there yet; the pictures are never part of
# the repository).
#
# Usage: bench/compress.sh [CORPUS_DIR] [RUNS]      (default /work/corpus, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
CORPUS=${1:-/work/corpus}
RUNS=${2:-5}
if [ ! -d "$CORPUS" ] || [ -z "$(ls "$CORPUS" 2>/dev/null)" ]; then
  MAKER=$(cd .. && pwd)/shared/bench/make-corpus.sh
  [ -x "$MAKER" ] || MAKER=/work/shared/bench/make-corpus.sh
  "$MAKER" "$CORPUS"
fi
command -v zstd >/dev/null && command -v gzip >/dev/null || { echo "compress.sh: needs zstd and gzip" >&2; exit 1; }
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j8 --target velkcodec bench_compress >/dev/null
# BENCH_CPU=N pins every process of the run to one CPU.
if [ -n "${BENCH_CPU:-}" ] && command -v taskset >/dev/null; then
  exec taskset -c "$BENCH_CPU" build/bench_compress "$CORPUS" "$RUNS"
fi
exec build/bench_compress "$CORPUS" "$RUNS"
