#!/bin/bash
# The archive side by side with zip -6 / unzip and tar --zstd, in one run on the same pictures:
# wall time to create and to extract, archive size, and the ratios.
# Usage: bench/archive.sh [BUILD_DIR] [CORPUS]   (CORPUS is made by bench/archive_corpus.sh)
# Each tool runs ROUNDS times (default 3), interleaved; the best time of each is shown.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
CORPUS=${2:-/work/corpus-archive}
VELK="$BUILD/velk"
ROUNDS=${ROUNDS:-3}
[ -x "$VELK" ] || { echo "no $VELK: build first" >&2; exit 2; }
[ -d "$CORPUS" ] || "$HERE/archive_corpus.sh" "$CORPUS"
for tool in zip unzip zstd; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install zip unzip zstd)" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/velk-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FILES=("$CORPUS"/*)
COUNT=${#FILES[@]}
BYTES=$(cat "${FILES[@]}" | wc -c)
cat "${FILES[@]}" >/dev/null  # every tool starts from the page cache

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }
check() {  # the extracted files must be the originals
  for f in "${FILES[@]}"; do cmp -s "$f" "$1/$(basename "$f")" || { echo "$3: $(basename "$f") differs" >&2; exit 1; }; done
}

min() { echo "if ($1 < $2) $1 else $2" | bc; }
velk_c=999; velk_x=999; zip_c=999; zip_x=999; tar_c=999; tar_x=999
for round in $(seq "$ROUNDS"); do
  rm -rf "$WORK/velk" "$WORK/zip" "$WORK/tar"
  mkdir -p "$WORK/velk/out" "$WORK/zip/out" "$WORK/tar/out"

  t0=$(now); (cd "$WORK/velk" && "$VELK" -a pics.vlk "${FILES[@]}" >/dev/null); t1=$(now)
  (cd "$WORK/velk/out" && "$VELK" -x ../pics.vlk >/dev/null); t2=$(now)
  check "$WORK/velk/out" x velk
  velk_c=$(min "$velk_c" "$(elapsed $t0 $t1)"); velk_x=$(min "$velk_x" "$(elapsed $t1 $t2)")
  velk_s=$(stat -c %s "$WORK/velk/pics.vlk")

  t0=$(now); (cd "$WORK/zip" && zip -q -6 -j pics.zip "${FILES[@]}"); t1=$(now)
  (cd "$WORK/zip/out" && unzip -q ../pics.zip); t2=$(now)
  check "$WORK/zip/out" x zip
  zip_c=$(min "$zip_c" "$(elapsed $t0 $t1)"); zip_x=$(min "$zip_x" "$(elapsed $t1 $t2)")
  zip_s=$(stat -c %s "$WORK/zip/pics.zip")

  t0=$(now); tar --zstd -cf "$WORK/tar/pics.tar.zst" -C "$CORPUS" .; t1=$(now)
  tar --zstd -xf "$WORK/tar/pics.tar.zst" -C "$WORK/tar/out"; t2=$(now)
  check "$WORK/tar/out" x tar
  tar_c=$(min "$tar_c" "$(elapsed $t0 $t1)"); tar_x=$(min "$tar_x" "$(elapsed $t1 $t2)")
  tar_s=$(stat -c %s "$WORK/tar/pics.tar.zst")
done

echo "$COUNT files, best of $ROUNDS rounds, $BYTES bytes ($(echo "scale=1; $BYTES / 1048576" | bc) MiB) from $CORPUS"
printf '%-16s %10s %10s %14s %8s\n' tool "create s" "extract s" "archive bytes" "size %"
row() { printf '%-16s %10.3f %10.3f %14d %8.1f\n' "$1" "$2" "$3" "$4" "$(echo "scale=4; 100 * $4 / $BYTES" | bc)"; }
row "velk -a / -x" "$velk_c" "$velk_x" "$velk_s"
row "zip -6 / unzip" "$zip_c" "$zip_x" "$zip_s"
row "tar --zstd" "$tar_c" "$tar_x" "$tar_s"
ratio() { echo "scale=2; $1 / $2" | bc; }
echo
echo "create:  zip -6 / velk -a     = $(ratio "$zip_c" "$velk_c")x   (target >= 4)"
echo "         velk -a / tar --zstd = $(ratio "$velk_c" "$tar_c")x   (target <= 1.5)"
echo "extract: unzip / velk -x      = $(ratio "$zip_x" "$velk_x")x   (target >= 1.5)"
echo "         velk -x / tar --zstd = $(ratio "$velk_x" "$tar_x")x   (target <= 1.5)"
