#!/bin/bash
# PNG and WebP pictures of the installed Debian packages through the real program: every picture is
# converted by `velk -c` to each of the other formats and the result is compared with ImageMagick's
# decode of the source (transparency laid over black, as Velk shows it); then each of those files
# is converted back to PNG and to WebP and compared with ImageMagick's decode of it.
#
# Usage: tools/png_webp_check.sh [COUNT]   (COUNT PNG files of /usr/share, 40 by default)
#   VELK=path/to/velk (default build/velk)   WORK=dir (default /tmp/velk-png-webp-check)
# Prints, for each conversion, the number of files and the lowest PSNR against the reference
# (99: identical; about 55 dB where ImageMagick rounds the laying over black one level apart);
# palette targets (BMP, GIF, PCX) are reduced to 256 colours and JPEG is lossy, so those are
# compared by PSNR only. Needs imagemagick and webp.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELK=${VELK:-$top/build/velk}
WORK=${WORK:-/tmp/velk-png-webp-check}
COUNT=${1:-40}
rm -rf "$WORK"
mkdir -p "$WORK/src"
i=0
for f in $(find /usr/share -name '*.png' -size +2k 2>/dev/null | sort | awk -v n="$COUNT" 'NR % 7 == 1' | head -n "$COUNT"); do
  i=$((i + 1))
  cp "$f" "$WORK/src/p$i.png"
  cwebp -quiet -q 80 "$f" -o "$WORK/src/w$i.webp" 2>/dev/null || rm -f "$WORK/src/w$i.webp"
done

# PSNR of picture A against picture B over black, as ImageMagick decodes both ("99" when equal).
psnr() {
  # ImageMagick 6 keeps a TGA's rows as stored: -auto-orient puts them upright.
  convert "$1[0]" -auto-orient -background black -alpha remove -alpha off -depth 8 "$WORK/a.ppm" 2>/dev/null || { echo 0; return; }
  convert "$2[0]" -auto-orient -background black -alpha remove -alpha off -depth 8 "$WORK/b.ppm" 2>/dev/null || { echo 0; return; }
  if cmp -s "$WORK/a.ppm" "$WORK/b.ppm"; then echo 99; return; fi
  compare -metric PSNR "$WORK/a.ppm" "$WORK/b.ppm" null: 2>&1 | awk '{v = $1 + 0; print v == 0 ? 99 : v}'
}

declare -A worst count failed
note() {  # key psnr
  local k=$1 v=$2
  count[$k]=$(( ${count[$k]:-0} + 1 ))
  if [ -z "${worst[$k]:-}" ] || awk "BEGIN {exit !($v < ${worst[$k]})}"; then worst[$k]=$v; fi
}
cd "$WORK/src" || exit 1
for s in *.png *.webp; do
  base=${s%.*}
  from=${s##*.}
  for t in bmp gif jpg pcx tga tif png webp; do
    [ "$t" = "$from" ] && continue
    mkdir -p "$WORK/$from-$t"
    cp "$s" "$WORK/$from-$t/"
    ( cd "$WORK/$from-$t" && "$VELK" -q -c "$s" "$t" >/dev/null 2>&1 )
    out="$WORK/$from-$t/$base.$t"
    if [ ! -f "$out" ]; then failed["$from->$t"]=$(( ${failed["$from->$t"]:-0} + 1 )); continue; fi
    note "$from->$t" "$(psnr "$out" "$s")"
    # and back to PNG and WebP from the format written
    for back in png webp; do
      [ "$back" = "$t" ] && continue
      ( cd "$WORK/$from-$t" && "$VELK" -q -c "$base.$t" "$back" >/dev/null 2>&1 )
      b="$WORK/$from-$t/$base.$back"
      [ "$back" = "$from" ] && b="$WORK/$from-$t/$base.$back"  # replaces the copy of the source
      if [ ! -f "$b" ]; then failed["$t->$back"]=$(( ${failed["$t->$back"]:-0} + 1 )); continue; fi
      note "$t->$back" "$(psnr "$b" "$out")"
    done
  done
done
printf '%-14s %6s %10s %7s\n' conversion files "worst dB" refused
for k in $(printf '%s\n' "${!count[@]}" "${!failed[@]}" | sort -u); do
  printf '%-14s %6s %10s %7s\n' "$k" "${count[$k]:-0}" "${worst[$k]:--}" "${failed[$k]:-0}"
done
