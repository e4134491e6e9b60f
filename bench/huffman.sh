#!/bin/bash
# The archive's Huffman coder against zstd's huf coder on the same chunks in memory (see
# huffman_vs_huf.cpp). zstd's huf sources come from Debian's zstd source package, fetched once with
# apt-get source into build-bench-zstd/ (a deb-src line for the archive that
# /etc/apt/sources.list.d/debian.sources names is added when there is none); they are built here
# only, never in the program, and never committed.
#
# Usage: bench/huffman.sh [CORPUS_DIR] [ROUNDS]     (default /work/corpus, 7 rounds)
#   BEFORE=dir   the build directory of an older version: the same table for its coder, in the
#                same run, after ours
#   BENCH_CPU=N  pins the runs to that CPU
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
CORPUS=${1:-/work/corpus}
ROUNDS=${2:-7}
ZDIR=$ROOT/build-bench-zstd

if [ ! -d "$ZDIR/src/lib/common" ]; then
  if ! apt-get source --print-uris zstd >/dev/null 2>&1; then
    uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    suites=$(awk '/^Suites:/ {sub(/^Suites: */, ""); print; exit}' /etc/apt/sources.list.d/debian.sources)
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$uri" "$suites" >/etc/apt/sources.list.d/debian-src.sources
    apt-get update -qq
  fi
  rm -rf "$ZDIR" && mkdir -p "$ZDIR/fetch"
  (cd "$ZDIR/fetch" && apt-get source -qq zstd >/dev/null 2>&1)
  mv "$ZDIR"/fetch/*zstd-*/ "$ZDIR/src"
  rm -rf "$ZDIR/fetch"
fi
if [ ! -f "$ZDIR/libhuf.a" ]; then
  L=$ZDIR/src/lib
  rm -f "$ZDIR"/*.o
  for f in common/entropy_common.c common/error_private.c common/fse_decompress.c compress/hist.c \
           compress/fse_compress.c compress/huf_compress.c decompress/huf_decompress.c; do
    gcc -O3 -c "$L/$f" -I"$L" -I"$L/common" -o "$ZDIR/$(basename "$f" .c).o"
  done
  gcc -c "$L/decompress/huf_decompress_amd64.S" -I"$L" -o "$ZDIR/huf_decompress_amd64.o"
  ar rcs "$ZDIR/libhuf.a" "$ZDIR"/*.o
fi

# The bench program against a build directory's coder library.
build_bench() {  # BUILD_DIR SOURCE_ROOT OUTPUT
  g++ -O2 -std=c++20 -I"$2/src" "$ROOT/bench/huffman_vs_huf.cpp" -o "$3" \
    "$1/libvelk_compress.a" "$1/libvelk_state.a" "$1/libvelk_platform.a" "$ZDIR/libhuf.a" -lpthread
}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j8 --target velk_compress velk_state velk_platform >/dev/null
build_bench "$ROOT/build" "$ROOT" "$ZDIR/huffman_vs_huf"
if [ -n "${BEFORE:-}" ]; then
  build_bench "$BEFORE" "$(cd "$BEFORE/.." && pwd)" "$ZDIR/huffman_vs_huf_before"
fi

FILES=()
for f in "$CORPUS"/*.bmp24.bmp "$CORPUS"/*.tga24.tga "$CORPUS"/*.tif24.tif "$CORPUS"/*.bmp8.bmp \
         "$CORPUS"/*.q90.jpg "$CORPUS"/*.gif; do
  [ -f "$f" ] || continue
  case "$f" in *.bmp) t=0 ;; *.gif) t=1 ;; *.jpg) t=2 ;; *.tga) t=4 ;; *.tif) t=5 ;; esac
  FILES+=("$f" "$t")
done
[ ${#FILES[@]} -gt 0 ] || { echo "huffman.sh: no pictures in $CORPUS (make them with make-corpus.sh)" >&2; exit 1; }
PIN=()
if [ -n "${BENCH_CPU:-}" ]; then PIN=(taskset -c "$BENCH_CPU"); fi
echo "== velk (this tree) against zstd's huf"
${PIN[@]+"${PIN[@]}"} "$ZDIR/huffman_vs_huf" "$ROUNDS" "${FILES[@]}"
if [ -n "${BEFORE:-}" ]; then
  echo "== velk before ($BEFORE) against zstd's huf"
  ${PIN[@]+"${PIN[@]}"} "$ZDIR/huffman_vs_huf_before" "$ROUNDS" "${FILES[@]}"
fi
