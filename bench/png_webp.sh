#!/bin/bash
# PNG and WebP speed and size: "velk -c" side by side with ImageMagick's mogrify (PNG) and with
# cwebp/dwebp (WebP) on the same files, all cores (the peers run as many at a time as there are
# cores, xargs -P), in one run. Prints wall times, the peers' times divided by velk's (above 1:
# velk is faster) and the sizes written.
#
#   PNG decode: PNG -> TIFF (uncompressed, so the reading dominates)   velk -c  vs  mogrify -format tif
#   PNG encode: TIFF -> PNG                                             velk -c  vs  mogrify -format png
#               sizes: velk's PNG, ImageMagick's at its default level, and optipng -o1 of velk's
#   WebP encode: PNG -> WebP at quality 75                              velk -c  vs  cwebp -q 75
#   WebP decode: WebP -> TIFF                                           velk -c  vs  dwebp -tiff
#
# Usage: bench/png_webp.sh [RUNS]   (each time is the best of RUNS runs, 3 by default)
#   VELK=path/to/velk (default build/velk)   WORK=dir (default /tmp/velk-png-webp)
#   PNGS="files..."  the pictures (default: every PNG of 20 KB or more under /usr/share/icons,
#                    /usr/share/doc and /usr/share/pixmaps: icons, screenshots and web graphics of
#                    the installed packages)
# Needs imagemagick, webp and optipng. Nothing here is committed: the files stay in WORK.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELK=${VELK:-$top/build/velk}
WORK=${WORK:-/tmp/velk-png-webp}
RUNS=${1:-3}
CORES=$(nproc)
for tool in mogrify cwebp dwebp optipng; do
  command -v $tool >/dev/null || { echo "png_webp.sh: $tool is missing" >&2; exit 1; }
done

rm -rf "$WORK"
mkdir -p "$WORK/png" "$WORK/tif" "$WORK/webp"
if [ -z "${PNGS:-}" ]; then
  PNGS=$(find /usr/share/icons /usr/share/doc /usr/share/pixmaps -name '*.png' -size +20k 2>/dev/null | sort | head -400)
fi
i=0
for f in $PNGS; do
  i=$((i + 1))
  cp "$f" "$WORK/png/p$(printf %04d $i).png"
done
( cd "$WORK/png" && "$VELK" -q -c "*.png" tif >/dev/null 2>&1 || true; mv ./*.tif ../tif/ )
( cd "$WORK/png" && "$VELK" -q -c "*.png" webp 75 >/dev/null 2>&1 || true; mv ./*.webp ../webp/ )
count=$(ls "$WORK/png" | wc -l)
bytes=$(du -cb "$WORK"/png/*.png | tail -1 | cut -f1)
echo "$count PNG files, $bytes bytes, $(identify -format '%w %h\n' "$WORK"/png/*.png | awk '{s += $1 * $2} END {printf "%.1f", s / 1e6}') Mpixel; $CORES cores"
echo "velk: $VELK; $(convert -version | head -1 | cut -d' ' -f2-3); cwebp $(cwebp -version)"

# best of RUNS wall times of a command run in a fresh copy of a folder
best() {
  local src=$1; shift
  local t b=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/run"; cp -r "$src" "$WORK/run"
    t=$( { cd "$WORK/run"; /usr/bin/time -f %e bash -c "$*" >/dev/null 2>"$WORK/err" || true; tail -1 "$WORK/err"; } )
    if [ -z "$b" ] || awk "BEGIN {exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
row() {
  printf '%-12s velk %6.2f s   %-22s %6.2f s   peer/velk %5.2f\n' "$1" "$2" "$3" "$4" "$(awk "BEGIN {print $4 / $2}")"
}

v=$(best "$WORK/png" "$VELK -q -c '*.png' tif")
p=$(best "$WORK/png" "ls *.png | xargs -P $CORES -n 8 mogrify -format tif")
row "PNG decode" "$v" "mogrify -format tif" "$p"
v=$(best "$WORK/tif" "$VELK -q -c '*.tif' png")
p=$(best "$WORK/tif" "ls *.tif | xargs -P $CORES -n 8 mogrify -format png")
row "PNG encode" "$v" "mogrify -format png" "$p"
v=$(best "$WORK/png" "$VELK -q -c '*.png' webp 75")
p=$(best "$WORK/png" "ls *.png | xargs -P $CORES -I{} cwebp -quiet -q 75 {} -o {}.webp")
row "WebP encode" "$v" "cwebp -q 75" "$p"
v=$(best "$WORK/webp" "$VELK -q -c '*.webp' tif")
p=$(best "$WORK/webp" "ls *.webp | xargs -P $CORES -I{} dwebp -quiet -tiff {} -o {}.tif")
row "WebP decode" "$v" "dwebp -tiff" "$p"

# sizes of the PNG files written from the same pictures
rm -rf "$WORK/run"; cp -r "$WORK/tif" "$WORK/run"
( cd "$WORK/run" && "$VELK" -q -c '*.tif' png >/dev/null 2>&1 || true )
velk=$(du -cb "$WORK"/run/*.png | tail -1 | cut -f1)
( cd "$WORK/run" && ls ./*.png | xargs -P "$CORES" -n 8 optipng -quiet -o1 )
opti=$(du -cb "$WORK"/run/*.png | tail -1 | cut -f1)
rm -rf "$WORK/run"; cp -r "$WORK/tif" "$WORK/run"
( cd "$WORK/run" && ls ./*.tif | xargs -P "$CORES" -n 8 mogrify -format png )
magick=$(du -cb "$WORK"/run/*.png | tail -1 | cut -f1)
echo "PNG sizes: velk $velk bytes; ImageMagick $magick (velk/ImageMagick $(awk "BEGIN {printf \"%.3f\", $velk / $magick}")); optipng -o1 of velk's $opti (velk/optipng $(awk "BEGIN {printf \"%.3f\", $velk / $opti}"))"
