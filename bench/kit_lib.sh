#!/bin/bash
# Times the kit's GIF, JPEG and TIFF load and save paths and its colour reduction next to
# ImageMagick, GraphicsMagick, libvips, cjpeg/djpeg and libimagequant (pngquant) doing the same
# work on the same pictures, in one run, and prints markdown tables of times and ratios.
#
# Usage: bench/kit_lib.sh [BUILD_DIR] [CORPUS_DIR] [RUNS]
#   BUILD_DIR   a Release build holding bench_kit_lib (default build)
#   CORPUS_DIR  made by ../shared/bench/make-corpus.sh (default /work/corpus)
#   RUNS        each command is run this many times and the fastest run counts (default 3)
# Every tool runs on one thread (MAGICK_THREAD_LIMIT, OMP_NUM_THREADS, VIPS_CONCURRENCY), as the
# kit does; times are wall-clock milliseconds of the whole process.
# Needs: imagemagick graphicsmagick libvips-tools libjpeg-turbo-progs pngquant bc.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
CORPUS=${2:-/work/corpus}
RUNS=${3:-3}
KIT=$BUILD/bench_kit_lib
[ -x "$KIT" ] || { echo "kit_lib.sh: build $KIT first (cmake --build $BUILD --target bench_kit_lib)" >&2; exit 1; }
[ -d "$CORPUS/master" ] || { echo "kit_lib.sh: no corpus in $CORPUS (see make-corpus.sh)" >&2; exit 1; }
export MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 VIPS_CONCURRENCY=1
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
NAMES=$(cd "$CORPUS/master" && ls *.ppm | grep -v '\.q8\.' | sed 's/\.ppm$//')

have() { command -v "$1" >/dev/null 2>&1; }

# best_ms CMD...: the fastest of RUNS runs in milliseconds, or "fail".
best_ms() {
  local best="" i s e ms
  for ((i = 0; i < RUNS; i++)); do
    # Every run writes a new file: replacing one would time the file system's flush-on-replace
    # (ext4 pushes a file renamed or truncated over another to disk at once), not the tool.
    find "$OUT" -type f -delete
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo fail; return; }
    e=$(date +%s%N)
    ms=$(((e - s) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

ratio() {  # ratio A B: B / A, to two places ("-" when either is missing)
  if [[ "$1" =~ ^[0-9]+$ && "$2" =~ ^[0-9]+$ && "$1" -gt 0 ]]; then echo "scale=2; $2 / $1" | bc; else echo "-"; fi
}

psnr() {  # psnr REFERENCE PICTURE
  compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{printf "%.2f", $1}'
}

# One row: the kit's command, then the peers' commands (an empty string for a peer that does not
# take this path). Columns: kit, ImageMagick, GraphicsMagick, libvips, libjpeg-turbo tool.
row() {
  local label=$1 kit=$2 im=$3 gm=$4 vips=$5 jt=$6 k i g v j
  k=$(best_ms bash -c "$kit")
  i=$([ -n "$im" ] && best_ms bash -c "$im" || echo "-")
  g=$([ -n "$gm" ] && have gm && best_ms bash -c "$gm" || echo "-")
  v=$([ -n "$vips" ] && have vips && best_ms bash -c "$vips" || echo "-")
  j=$([ -n "$jt" ] && best_ms bash -c "$jt" || echo "-")
  echo "| $label | $k | $i | $g | $v | $j | $(ratio "$k" "$i") | $(ratio "$k" "$g") | $(ratio "$k" "$v") | $(ratio "$k" "$j") |"
}

echo "## Load and save (ms, fastest of $RUNS; ratio = peer time / kit time, above 1 means the kit is faster)"
echo
echo "| path | kit | ImageMagick | GraphicsMagick | libvips | cjpeg/djpeg | IM/kit | GM/kit | vips/kit | lj/kit |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for n in $NAMES; do
  C=$CORPUS
  row "$n GIF load" "$KIT load $C/$n.gif" "convert $C/$n.gif null:" "gm convert $C/$n.gif null:" \
    "vips copy $C/$n.gif $OUT/v.v" ""
  row "$n GIF save, 8-bit BMP to GIF" "$KIT convert $C/$n.bmp8.bmp $OUT/k.gif" \
    "convert $C/$n.bmp8.bmp $OUT/i.gif" "gm convert $C/$n.bmp8.bmp $OUT/g.gif" "" ""
  row "$n GIF save, 24-bit BMP to 256 colours" "$KIT convert $C/$n.bmp24.bmp $OUT/k.gif" \
    "convert $C/$n.bmp24.bmp +dither -colors 256 $OUT/i.gif" \
    "gm convert $C/$n.bmp24.bmp +dither -colors 256 $OUT/g.gif" \
    "vips gifsave $C/master/$n.ppm $OUT/v.gif --dither 0" ""
  row "$n JPEG load" "$KIT load $C/$n.q90.jpg" "convert $C/$n.q90.jpg null:" \
    "gm convert $C/$n.q90.jpg null:" "vips copy $C/$n.q90.jpg $OUT/v.v" \
    "djpeg -outfile /dev/null $C/$n.q90.jpg"
  row "$n JPEG save q90, 24-bit BMP" "$KIT convert $C/$n.bmp24.bmp $OUT/k.jpg 90" \
    "convert $C/$n.bmp24.bmp -quality 90 $OUT/i.jpg" "gm convert $C/$n.bmp24.bmp -quality 90 $OUT/g.jpg" \
    "vips copy $C/master/$n.ppm $OUT/v.jpg[Q=90]" "cjpeg -quality 90 -outfile $OUT/j.jpg $C/$n.bmp24.bmp"
  row "$n TIFF load" "$KIT load $C/$n.tif24.tif" "convert $C/$n.tif24.tif null:" \
    "gm convert $C/$n.tif24.tif null:" "vips copy $C/$n.tif24.tif $OUT/v.v" ""
  row "$n TIFF save, 24-bit BMP" "$KIT convert $C/$n.bmp24.bmp $OUT/k.tif" \
    "convert $C/$n.bmp24.bmp -compress none $OUT/i.tif" \
    "gm convert $C/$n.bmp24.bmp -compress None $OUT/g.tif" "vips copy $C/master/$n.ppm $OUT/v.tif" ""
done

echo
echo "## Reduction to 256 colours without dithering (PSNR in dB against the 24-bit master; time in ms)"
echo
echo "The kit's column is bench_kit_lib quantize: 24-bit BMP in, GIF out, with the reduction's own"
echo "time in brackets. The peers read the PPM master (pngquant its PNG) and write PNG."
echo
echo "| picture | kit PSNR | IM PSNR | GM PSNR | libimagequant PSNR | vips PSNR | kit ms | IM ms | GM ms | pngquant ms | vips ms | kit - IM dB | kit - liq dB | IM/kit time |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for n in $NAMES; do
  M=$CORPUS/master/$n.ppm
  P=$CORPUS/master/$n.png
  kt=$(best_ms "$KIT" quantize "$CORPUS/$n.bmp24.bmp" "$OUT/k.gif")
  inner=$("$KIT" quantize "$CORPUS/$n.bmp24.bmp" "$OUT/k.gif" | sed 's/reduction \([0-9.]*\) s.*/\1/')
  kp=$(psnr "$M" "$OUT/k.gif")
  it=$(best_ms convert "$M" +dither -colors 256 "$OUT/i.png"); ip=$(psnr "$M" "$OUT/i.png")
  gp="-"; gt="-"
  if have gm; then gt=$(best_ms gm convert "$M" +dither -colors 256 "$OUT/g.png"); gp=$(psnr "$M" "$OUT/g.png"); fi
  qp="-"; qt="-"
  if have pngquant; then qt=$(best_ms pngquant --nofs --force --output "$OUT/q.png" 256 "$P"); qp=$(psnr "$M" "$OUT/q.png"); fi
  vp="-"; vt="-"
  if have vips; then vt=$(best_ms vips pngsave "$M" "$OUT/v.png" --palette --dither 0); vp=$(psnr "$M" "$OUT/v.png"); fi
  dim=$(echo "scale=2; $kp - $ip" | bc); dlq=$([ "$qp" != "-" ] && echo "scale=2; $kp - $qp" | bc || echo "-")
  inner_ms=$(echo "$inner * 1000 / 1" | bc)
  echo "| $n | $kp | $ip | $gp | $qp | $vp | $kt ($inner_ms) | $it | $gt | $qt | $vt | $dim | $dlq | $(ratio "$kt" "$it") |"
done
