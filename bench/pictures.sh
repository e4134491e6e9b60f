#!/bin/bash
# Pictures as cameras, scanners and the web make them: "velk -c" on all cores side by side with
# ImageMagick ("mogrify", one process a file, N at a time) and vips (N at a time, when installed)
# doing the same work, and with an older velk (BEFORE=) on the conversions that already worked.
#
#   old paths   JPEG photographs (no orientation) to BMP (256 colours) and to TIFF, 24-bit BMP to
#               GIF: velk against BEFORE (the ratio should stay within 3 %)
#   new paths   phone photographs (EXIF orientation 6) to TIFF, upright; G4 fax TIFFs to GIF (1 bit
#               widened to a palette); 4-bit BMPs to TGA (widened to 24 bits); 16-bit RGB and CMYK
#               TIFFs to JPEG (true colour): velk against mogrify (-auto-orient, -colorspace sRGB
#               where that is what velk does) and vips
#
# JPEG targets are written at quality 100 by all (velk's default).
#
# Usage: bench/pictures.sh [RUNS]     (each time is the best of RUNS runs, 3 by default)
#   VELK=path/to/velk     (default build/velk)    BEFORE=path/to/older/velk (optional)
#   CORPUS=dir            photographs (default /work/corpus, its master/*.ppm)
#   WORK=dir              where the made pictures and the runs go (default /work/corpus-pictures)
# Nothing here is committed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELK=${VELK:-$top/build/velk}
BEFORE=${BEFORE:-}
CORPUS=${CORPUS:-/work/corpus}
WORK=${WORK:-/work/corpus-pictures}
RUNS=${1:-3}
N=$(nproc)
export N
command -v mogrify >/dev/null || { echo "pictures.sh: mogrify (imagemagick) is missing" >&2; exit 1; }
command -v exiftool >/dev/null || { echo "pictures.sh: exiftool is missing" >&2; exit 1; }
HAVE_VIPS=0
command -v vips >/dev/null && HAVE_VIPS=1

# ---- the pictures: each master photograph in four sizes ----
if [ ! -f "$WORK/.made" ]; then
  rm -rf "$WORK"
  mkdir -p "$WORK"/{jpg,bmp24,phone,fax,bmp4,rgb16,cmyk}
  i=0
  for m in "$CORPUS"/master/*.ppm; do
    for size in 100% 2400x 3000x 4032x; do
      i=$((i + 1))
      n=$(printf 'p%02d' $i)
      convert "$m" -resize "$size" -quality 90 "$WORK/jpg/$n.jpg"
      convert "$WORK/jpg/$n.jpg" "$WORK/bmp24/$n.bmp"
      # A phone keeps the sensor's rows and records how to turn them.
      cp "$WORK/jpg/$n.jpg" "$WORK/phone/$n.jpg"
      exiftool -q -overwrite_original -n -Orientation=6 "$WORK/phone/$n.jpg"
      convert "$WORK/jpg/$n.jpg" -resize 1728x -colorspace gray -threshold 55% -type bilevel -compress group4 "$WORK/fax/$n.tif"
      convert "$WORK/jpg/$n.jpg" -resize 1600x -colors 16 BMP3:"$WORK/bmp4/$n.bmp"
      convert "$WORK/jpg/$n.jpg" -resize 2000x -depth 16 -compress lzw "$WORK/rgb16/$n.tif"
      convert "$WORK/jpg/$n.jpg" -resize 2000x -colorspace CMYK -compress lzw "$WORK/cmyk/$n.tif"
    done
  done
  touch "$WORK/.made"
fi

best() {  # best wall time in seconds of RUNS runs of the command, each on a fresh copy of folder $1
  local src=$1 b=""
  shift
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/out"
    mkdir -p "$WORK/out"
    cp "$WORK/$src"/* "$WORK/out"/
    sync
    local s e
    s=$(date +%s.%N)
    (cd "$WORK/out" && "$@" >/dev/null 2>&1) || true
    e=$(date +%s.%N)
    b=$(echo "$e - $s" | bc -l | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  printf '%.3f' "$b"
}

mogrify_each() {  # target type, options: one mogrify a file, N at a time
  local type=$1 opts=$2
  # shellcheck disable=SC2086
  ls | xargs -P "$N" -n 1 mogrify $opts -format "$type"
}
vips_each() {  # target suffix, verb (copy, or autorot for orientation)
  local suffix=$1 verb=$2
  ls | xargs -P "$N" -I{} vips "$verb" {} {}."$suffix"
}

echo "velk -c on $N cores, best of $RUNS; ratios above 1: velk is faster"
echo
printf '%-42s %9s %9s %8s\n' "old path (files)" "velk s" "before s" "ratio"
for row in "jpg bmp" "jpg tif" "bmp24 gif"; do
  set -- $row
  files=$(ls "$WORK/$1" | wc -l)
  v=$(best "$1" "$VELK" -c "*" "$2")
  if [ -n "$BEFORE" ]; then
    b=$(best "$1" "$BEFORE" -c "*" "$2")
    r=$(echo "$b / $v" | bc -l)
    printf '%-42s %9s %9s %8.3f\n' "$1 -> $2 ($files)" "$v" "$b" "$r"
  else
    printf '%-42s %9s %9s %8s\n' "$1 -> $2 ($files)" "$v" "-" "-"
  fi
done
echo
printf '%-42s %9s %9s %8s %9s %8s\n' "new path (files)" "velk s" "mogrify s" "ratio" "vips s" "ratio"
while IFS='|' read -r what src type opts vsuffix vverb; do
  files=$(ls "$WORK/$src" | wc -l)
  v=$(best "$src" "$VELK" -c "*" "$type")
  m=$(best "$src" mogrify_each "$type" "$opts")
  rm=$(echo "$m / $v" | bc -l)
  if [ "$HAVE_VIPS" = 1 ] && [ -n "$vsuffix" ]; then
    vi=$(best "$src" vips_each "$vsuffix" "$vverb")
    rv=$(printf '%.3f' "$(echo "$vi / $v" | bc -l)")
    made=$(ls "$WORK/out" | grep -c "\.${vsuffix%%[*}$" || true)
    [ "$made" = "$files" ] || { vi="fails"; rv="-"; }
  else
    vi=-; rv=-
  fi
  printf '%-42s %9s %9s %8.3f %9s %8s\n' "$what ($files)" "$v" "$m" "$rm" "$vi" "$rv"
done <<'ROWS'
phone JPEG (orientation 6) -> TIFF upright|phone|tif|-auto-orient|tif|autorot
G4 fax TIFF -> GIF|fax|gif||gif|copy
4-bit BMP -> TGA|bmp4|tga|||
16-bit RGB TIFF -> JPEG|rgb16|jpg|-depth 8 -quality 100|jpg[Q=100]|copy
CMYK TIFF -> JPEG|cmyk|jpg|-colorspace sRGB -quality 100|jpg[Q=100]|copy
ROWS
rm -rf "$WORK/out"
