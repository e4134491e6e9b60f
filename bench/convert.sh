#!/bin/bash
# Batch conversion speed: "velk -c" over a folder of photographs, side by side with ImageMagick
# ("mogrify -format") and GraphicsMagick ("gm mogrify -format") on the same files, for each of the
# six target formats. Prints wall times and the peers' times divided by velk's (above 1: velk is
# faster). The peers run as a user runs them (all cores), and once more limited to one thread, as
# velk is.
#
# Usage: bench/convert.sh [RUNS]     (each time is the best of RUNS runs, 3 by default)
#   VELK=path/to/velk      (default build/velk)
#   CORPUS=dir             the benchmark corpus (default /work/corpus; made by make-corpus.sh if absent)
#   MAKE_CORPUS=script     (default ../shared/bench/make-corpus.sh beside the repository)
#   WORK=dir               where the varied photographs and the runs go (default /work/corpus-convert)
#   QUICK=1                only the main table: no like-for-like rows (the peers reducing to 256
#                          colours take minutes each) and no profile
#   ONLY=cores|scaling     only the all-core table, or only the scaling rows (no main table)
#   BEFORE=path/to/velk    an older build, timed in the same run on the all-core and scaling rows
# The all-core table: velk -c with VELK_JOBS=1, 2, 4 and all cores against "xargs -P N mogrify",
# vips run N at a time and gm mogrify (its own threads). The scaling rows: velk -c over 10, 100,
# 1,000 and 10,000 small pictures in one folder, 10 pictures beside 5,000 other files, and 128
# files that are refused.
# Needs imagemagick, graphicsmagick and libjpeg-turbo-progs. Nothing here is committed: the
# pictures stay in WORK.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELK=${VELK:-$top/build/velk}
CORPUS=${CORPUS:-/work/corpus}
MAKE_CORPUS=${MAKE_CORPUS:-$top/../shared/bench/make-corpus.sh}
WORK=${WORK:-/work/corpus-convert}
RUNS=${1:-3}

for tool in convert mogrify gm; do
  command -v $tool >/dev/null || { echo "convert.sh: $tool is missing (apt-get install imagemagick graphicsmagick)" >&2; exit 1; }
done
[ -x "$VELK" ] || { echo "convert.sh: $VELK is not built" >&2; exit 1; }
if [ ! -d "$CORPUS/master" ]; then
  bash "$MAKE_CORPUS" "$CORPUS"
fi

# ---- the photographs: every master photograph of the corpus, varied by crops, resizes, flips and
# colour changes, each 1920x1080 or larger; as JPEG (quality 90) and as 24-bit BMP ----
SRC_JPG="$WORK/src-jpg"
SRC_BMP="$WORK/src-bmp"
if [ ! -f "$WORK/.made" ]; then
  rm -rf "$WORK"
  mkdir -p "$SRC_JPG" "$SRC_BMP"
  variants=(
    ""
    "-flop"
    "-flip"
    "-rotate 180"
    "-resize 2048x1152!"
    "-resize 2304x1296!"
    "-resize 2560x1440!"
    "-resize 2880x1620!"
    "-resize 2400x -gravity northwest -crop 1920x1080+0+0 +repage"
    "-resize 2400x -gravity southeast -crop 1920x1080+0+0 +repage"
    "-resize 2400x -gravity center -crop 2200x1200+0+0 +repage"
    "-modulate 110,80"
    "-modulate 95,120 -flop"
  )
  for m in "$CORPUS"/master/*.png; do
    n=$(basename "$m" .png)
    case "$n" in *.q8|screen) continue ;; esac   # photographs only
    i=0
    for v in "${variants[@]}"; do
      # shellcheck disable=SC2086
      convert "$m" $v -strip -depth 8 -type TrueColor "$WORK/tmp.ppm"
      cjpeg -quality 90 -outfile "$SRC_JPG/${n}_$(printf %02d $i).jpg" "$WORK/tmp.ppm"
      convert "$WORK/tmp.ppm" -type TrueColor "BMP3:$SRC_BMP/${n}_$(printf %02d $i).bmp"
      i=$((i + 1))
    done
  done
  rm -f "$WORK/tmp.ppm"
  touch "$WORK/.made"
fi
count=$(ls "$SRC_JPG" | wc -l)
pixels=$(identify -format '%w %h\n' "$SRC_JPG"/*.jpg | awk '{s += $1 * $2} END {printf "%.1f", s / 1e6}')
echo "photographs: $count JPEG (quality 90) and $count 24-bit BMP files, $pixels Mpixel in all, in $WORK"
echo "velk: $VELK; $(convert -version | head -1 | cut -d' ' -f2-3); $(gm version | head -1 | cut -d' ' -f1-2); $(nproc) cores"
echo

now() { date +%s.%N; }
# Runs "$@" in a fresh copy of the source folder $1 (the copy is not timed); prints the best of RUNS.
timed() {
  local src=$1; shift
  local best=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/run"
    cp -r "$src" "$WORK/run"
    sync  # neither the copy's writes nor an earlier run's are flushed inside the timed run
    local t0 t1
    t0=$(now)
    (cd "$WORK/run" && "$@" >/dev/null 2>&1) || echo "convert.sh: failed: $*" >&2
    t1=$(now)
    local t
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# ---- all cores: velk -c on N workers against N single-threaded peers at a time ----
cores_table() {
  local all; all=$(nproc)
  echo "all cores: $count JPEG photographs to TIFF; peer time / velk time (above 1: velk is faster)"
  printf '%-5s %8s %8s | %8s %6s | %8s %6s\n' jobs velk before "xargs-IM" ratio "vips" ratio
  local n
  for n in 1 2 4 "$all"; do
    local v b="" im vp
    v=$(timed "$SRC_JPG" env VELK_JOBS="$n" "$VELK" -c "*.jpg" tif)
    [ -n "${BEFORE:-}" ] && b=$(timed "$SRC_JPG" env VELK_JOBS="$n" "$BEFORE" -c "*.jpg" tif)
    im=$(timed "$SRC_JPG" sh -c "ls *.jpg | xargs -P $n -n 2 env MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -format tif")
    if command -v vips >/dev/null; then
      vp=$(timed "$SRC_JPG" sh -c "ls *.jpg | VIPS_CONCURRENCY=1 xargs -P $n -I{} vips copy {} {}.tif")
    else
      vp=-
    fi
    printf '%-5s %8s %8s | %8s %6s | %8s %6s\n' "$n" "$v" "${b:--}" "$im" "$(ratio "$im" "$v")" "$vp" \
      "$([ "$vp" = - ] && echo - || ratio "$vp" "$v")"
  done
  local g; g=$(timed "$SRC_JPG" gm mogrify -format tif "*.jpg")
  echo "gm mogrify -format tif (its own threads): $g s"
}

# ---- scaling with the folder's size: small pictures, and a folder of many other files ----
scaling_rows() {
  local dir="$WORK/scaling"
  rm -rf "$dir"; mkdir -p "$dir"
  convert "$CORPUS/master/storm.png" -resize 160x90 -quality 85 "$dir/small.jpg"
  echo "scaling: velk -c '*.jpg' tga over N small pictures (160x90) in one folder"
  printf '%-28s %8s %8s %8s\n' row velk "x prev" before
  local n prev=""
  for n in 10 100 1000 10000; do
    mkdir -p "$dir/n$n"
    for i in $(seq -w 1 "$n"); do cp "$dir/small.jpg" "$dir/n$n/p$i.jpg"; done
    local v b=""
    v=$(timed "$dir/n$n" "$VELK" -c "*.jpg" tga)
    # The older build read the folder twice for every new file: 10,000 would take minutes.
    [ -n "${BEFORE:-}" ] && [ "$n" -le 1000 ] && b=$(timed "$dir/n$n" "$BEFORE" -c "*.jpg" tga)
    printf '%-28s %8s %8s %8s\n' "$n pictures" "$v" "$([ -n "$prev" ] && ratio "$v" "$prev" || echo -)" "${b:--}"
    prev=$v
  done
  mkdir -p "$dir/crowd"
  for i in $(seq -w 1 10); do cp "$dir/small.jpg" "$dir/crowd/p$i.jpg"; done
  (cd "$dir/crowd" && for i in $(seq -w 1 5000); do : > "other$i.dat"; done)
  local v b=""
  v=$(timed "$dir/crowd" "$VELK" -c "*.jpg" tga)
  [ -n "${BEFORE:-}" ] && b=$(timed "$dir/crowd" "$BEFORE" -c "*.jpg" tga)
  printf '%-28s %8s %8s %8s\n' "10 beside 5,000 files" "$v" "$(ratio "$v" "$(timed "$dir/n10" "$VELK" -c "*.jpg" tga)")" "${b:--}"
  # Files that are refused: each one an error message (and the bell).
  mkdir -p "$dir/refused"
  for i in $(seq -w 1 128); do printf 'not a picture' > "$dir/refused/r$i.jpg"; done
  v=$(timed "$dir/refused" sh -c "'$VELK' -c '*.jpg' tga || true")
  b=""; [ -n "${BEFORE:-}" ] && b=$(timed "$dir/refused" sh -c "'$BEFORE' -c '*.jpg' tga || true")
  printf '%-28s %8s %8s %8s\n' "128 refused files" "$v" - "${b:--}"
  rm -rf "$dir"
}

case "${ONLY:-}" in
  cores) cores_table; rm -rf "$WORK/run"; exit 0 ;;
  scaling) scaling_rows; rm -rf "$WORK/run"; exit 0 ;;
esac

printf '%-6s %-5s %8s | %8s %6s | %8s %6s | %8s %6s | %8s %6s\n' target from velk IM ratio IM-1t ratio GM ratio GM-1t ratio
for target in bmp gif jpg pcx tga tif; do
  if [ "$target" = jpg ]; then src=$SRC_BMP; from=bmp; q="-quality 100"; vq=100; else src=$SRC_JPG; from=jpg; q=""; vq=""; fi
  # shellcheck disable=SC2086
  {
    v=$(timed "$src" "$VELK" -c "*.$from" "$target" $vq)
    im=$(timed "$src" mogrify $q -format "$target" "*.$from")
    im1=$(timed "$src" env MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 $q -format "$target" "*.$from")
    g=$(timed "$src" gm mogrify $q -format "$target" "*.$from")
    g1=$(timed "$src" env OMP_NUM_THREADS=1 gm mogrify $q -format "$target" "*.$from")
  }
  printf '%-6s %-5s %8s | %8s %6s | %8s %6s | %8s %6s | %8s %6s\n' "$target" "$from" "$v" \
    "$im" "$(ratio "$im" "$v")" "$im1" "$(ratio "$im1" "$v")" "$g" "$(ratio "$g" "$v")" "$g1" "$(ratio "$g1" "$v")"
done

echo
cores_table
echo
scaling_rows

if [ -n "${QUICK:-}" ]; then rm -rf "$WORK/run"; exit 0; fi

# ---- the same work: velk writes BMP, GIF and PCX files of 256 colours (a 24-bit picture is
# reduced first); the peers keep 24 bits in BMP and PCX unless asked for 256 colours ----
echo
echo "the peers reducing to 256 colours as velk does (-colors 256):"
for target in bmp pcx; do
  v=$(timed "$SRC_JPG" "$VELK" -c "*.jpg" "$target")
  im=$(timed "$SRC_JPG" mogrify -colors 256 -format "$target" "*.jpg")
  im1=$(timed "$SRC_JPG" env MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -colors 256 -format "$target" "*.jpg")
  g=$(timed "$SRC_JPG" gm mogrify -colors 256 -format "$target" "*.jpg")
  g1=$(timed "$SRC_JPG" env OMP_NUM_THREADS=1 gm mogrify -colors 256 -format "$target" "*.jpg")
  printf '%-6s %-5s %8s | %8s %6s | %8s %6s | %8s %6s | %8s %6s\n' "$target" jpg "$v" \
    "$im" "$(ratio "$im" "$v")" "$im1" "$(ratio "$im1" "$v")" "$g" "$(ratio "$g" "$v")" "$g1" "$(ratio "$g1" "$v")"
done

# ---- where velk's time goes, by library and function (perf, when installed) ----
if command -v perf >/dev/null && perf record -q -o /dev/null true 2>/dev/null; then
  for target in bmp gif tga tif; do
    echo
    echo "velk -c '*.jpg' $target, where the time goes:"
    rm -rf "$WORK/run"
    cp -r "$SRC_JPG" "$WORK/run"
    (cd "$WORK/run" && perf record -q -o "$WORK/perf.data" "$VELK" -c "*.jpg" "$target" >/dev/null 2>&1)
    perf report -i "$WORK/perf.data" --no-children --sort dso,sym --stdio 2>/dev/null |
      grep -E '^ +[0-9]' | head -6 | cut -c1-110 || true
    echo "  by library:"
    perf report -i "$WORK/perf.data" --no-children --sort dso --stdio 2>/dev/null |
      grep -E '^ +[0-9]' | head -4 || true
  done
  rm -f "$WORK/perf.data"
fi
rm -rf "$WORK/run"
