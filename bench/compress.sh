#!/bin/bash
# Builds the release configuration and runs the compression benchmark on a corpus of real pictures
# (made by ../shared/bench/make-corpus.sh when it is not there yet; the pictures are never part of
# the repository).
#
# Usage: bench/compress.sh [CORPUS_DIR] [RUNS]      (default /work/corpus, 5 runs)
#   BEFORE=dir    a build directory of an older version: its velkcodec and velk are timed in the
#                 same run on the rows after the main table
#   ROWS_ONLY=1   only those rows
# After the main table, for each 24-bit photograph: velkcodec add on one thread (VELK_JOBS=1) and
# on all cores, and extract (one decoding thread, the output written beside it), against zstd -1
# and zstd -d, and the archive's own paths (velk -a / -x of the one file, all cores and
# VELK_JOBS=1) against zstd -T0 -1 and zstd -d.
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
cmake --build build -j6 --target velk velkcodec bench_compress >/dev/null
if [ -z "${ROWS_ONLY:-}" ]; then
  # BENCH_CPU=N pins every process of the run to one CPU.
  if [ -n "${BENCH_CPU:-}" ] && command -v taskset >/dev/null; then
    taskset -c "$BENCH_CPU" build/bench_compress "$CORPUS" "$RUNS" || true
  else
    build/bench_compress "$CORPUS" "$RUNS" || true
  fi
fi

# ---- single thread against zstd -1, and the archive's all-core paths against zstd -T0 ----
WORK=$(mktemp -d /tmp/velk-compress-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
PIN=()  # BENCH_CPU=N: these rows too run on that one CPU
if [ -n "${BENCH_CPU:-}" ] && command -v taskset >/dev/null; then PIN=(taskset -c "$BENCH_CPU"); fi
ms() {  # the best of RUNS runs of "$@" in $WORK, in milliseconds (PREPARE runs untimed first)
  local best="" i s e
  for ((i = 0; i < RUNS; i++)); do
    (cd "$WORK" && eval "${PREPARE:-:}")
    s=$(date +%s%N)
    (cd "$WORK/${IN:-}" && ${PIN[@]+"${PIN[@]}"} "$@" >/dev/null 2>&1) || { echo fail; return; }
    e=$(date +%s%N)
    local t=$(((e - s) / 1000))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "scale=1; $best / 1000" | bc
}
r() { if [ "$1" = fail ] || [ "$2" = fail ]; then echo -; else echo "scale=2; $2 / $1" | bc; fi; }  # peer / ours
CODEC=$PWD/build/velkcodec VELK=$PWD/build/velk
echo
echo "times in ms, best of $RUNS; ratio = peer time / velk time (above 1: velk is faster)${BEFORE:+; before = $BEFORE}"
printf '%-20s | %8s %8s %8s %6s %8s %6s | %8s %8s %8s %6s | %8s %8s %8s %6s | %8s %8s %8s %6s\n' file \
  "add 1" before "zstd-1" ratio "add all" ratio extract before "zstd-d" ratio "-a all" "-a 1" "zstd-T0" ratio \
  "-x all" "-x 1" "zstd-d" ratio
for f in "$CORPUS"/*24.bmp "$CORPUS"/*24.tga "$CORPUS"/*24.tif; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  case "$name" in *.bmp) type=0 ;; *.tga) type=4 ;; *) type=5 ;; esac
  ext=${name##*.}
  cp "$f" "$WORK/pic.$ext"
  "$CODEC" add "$WORK/pic.$ext" "$WORK/s" "$type"
  zstd -q -f -1 "$WORK/pic.$ext" -o "$WORK/z.zst"
  # One thread ("add 1", as the old velkcodec always was), and the coder on all cores.
  a=$(ms env VELK_JOBS=1 "$CODEC" add "pic.$ext" s2 "$type")
  aa=$(ms "$CODEC" add "pic.$ext" s2 "$type")
  ab=$([ -n "${BEFORE:-}" ] && ms env VELK_JOBS=1 "$BEFORE/velkcodec" add "pic.$ext" s2 "$type" || echo -)
  z1=$(PREPARE='rm -f z2.zst' ms zstd -q -1 "pic.$ext" -o z2.zst)
  x=$(PREPARE='rm -f out' ms "$CODEC" extract s out "$type")
  xb=$([ -n "${BEFORE:-}" ] && PREPARE='rm -f out' ms "$BEFORE/velkcodec" extract s out "$type" || echo -)
  zd=$(PREPARE='rm -f out' ms zstd -q -d z.zst -o out)
  va=$(PREPARE='rm -f v.vlk' ms "$VELK" -a v.vlk "pic.$ext")
  va1=$(PREPARE='rm -f v.vlk' ms env VELK_JOBS=1 "$VELK" -a v.vlk "pic.$ext")
  zt=$(PREPARE='rm -f z2.zst' ms zstd -q -T0 -1 "pic.$ext" -o z2.zst)
  (cd "$WORK" && rm -f v.vlk && "$VELK" -a v.vlk "pic.$ext" >/dev/null)
  vx=$(PREPARE='rm -rf o && mkdir o' IN=o ms "$VELK" -x ../v.vlk)
  vx1=$(PREPARE='rm -rf o && mkdir o' IN=o ms env VELK_JOBS=1 "$VELK" -x ../v.vlk)
  cmp -s "$f" "$WORK/o/pic.$ext" || echo "compress.sh: $name did not come back byte for byte" >&2
  printf '%-20s | %8s %8s %8s %6s %8s %6s | %8s %8s %8s %6s | %8s %8s %8s %6s | %8s %8s %8s %6s\n' "$name" \
    "$a" "$ab" "$z1" "$(r "$a" "$z1")" "$aa" "$(r "$aa" "$z1")" "$x" "$xb" "$zd" "$(r "$x" "$zd")" \
    "$va" "$va1" "$zt" "$(r "$va" "$zt")" "$vx" "$vx1" "$zd" "$(r "$vx" "$zd")"
  rm -f "$WORK"/pic.* "$WORK/s" "$WORK/s2" "$WORK/out" "$WORK/z.zst" "$WORK/z2.zst" "$WORK/v.vlk"
done
