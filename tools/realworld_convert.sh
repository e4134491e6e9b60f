#!/bin/bash
# "velk -c" over the real-world set of tools/realworld.sh (DIR/files) and a made set of pictures as
# cameras, scanners and the web make them (DIR/made: phone photos of every EXIF orientation,
# scanner TIFFs of every kind, transparent web graphics, depths that targets widen), each converted
# to TIFF (TIFF files to TGA), compared with ImageMagick's decode of the source turned upright.
#
# Usage: tools/realworld_convert.sh [DIR] [BUILD_DIR]   (DIR as for realworld.sh; run that first
#        for the package pictures, or only the made set is used)
# Results: DIR/convert.tsv (file, format, outcome, detail) and a table on standard output:
#   format | files | identical | close | differ | refused (and why)
# identical: every pixel the same as ImageMagick's (16-bit and float sources: within one level);
# a source with transparency: its alpha the same (within one level) in the target, and its
# colours where it is opaque;
# close: within one level (5-bit channels widened by rounding where ImageMagick shifts), a JPEG
# source within 40 dB; refused: velk wrote nothing, with its message; "IM converts" says whether
# ImageMagick converts the file.
# ALPHA_ONLY=1: only the pictures with transparency (as ImageMagick reads them).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
DIR=${1:-$(dirname "$here")/realworld}
BUILD=${2:-$here/build}
BUILD=$(cd "$BUILD" && pwd)
VELK=$BUILD/velk
[ -x "$VELK" ] || { echo "realworld_convert.sh: $VELK not built" >&2; exit 1; }
for t in convert exiftool tiffcp tiffset cjpeg; do
  command -v $t >/dev/null || { echo "realworld_convert.sh: $t is needed" >&2; exit 1; }
done
N=$(nproc)
MADE=$DIR/made

# ---- the made set ----
if [ ! -f "$MADE/.made" ]; then
  rm -rf "$MADE"
  mkdir -p "$MADE"/{phone,scanner,web,depths}
  base=$MADE/base.ppm
  convert -size 640x480 plasma:fractal -seed 11 -fill red -draw 'rectangle 0,0 79,59' -depth 8 "$base"
  # Phone photos: the sensor's rows and an orientation, as exiftool writes it.
  for o in 1 2 3 4 5 6 7 8; do
    cjpeg -quality 92 "$base" > "$MADE/phone/o$o.jpg"
    exiftool -q -overwrite_original -n -Orientation=$o "$MADE/phone/o$o.jpg"
    convert "$base" -resize 1600x -quality 85 -interlace JPEG "$MADE/phone/p$o.jpg"
    exiftool -q -overwrite_original -n -Orientation=$o -Make=Phone "$MADE/phone/p$o.jpg"
  done
  # Scanner TIFFs: fax, grey, colour of every depth and kind, with and without orientation.
  s=$MADE/scanner
  convert "$base" -colorspace gray -threshold 50% -type bilevel -compress group4 "$s/g4.tif"
  convert "$base" -colorspace gray -threshold 50% -type bilevel -compress fax "$s/g3.tif"
  convert "$base" -colorspace gray -depth 8 -compress lzw "$s/grey8.tif"
  convert "$base" -colorspace gray -depth 16 "$s/grey16.tif"
  convert "$base" -depth 16 -compress zip "$s/rgb16.tif"
  convert "$base" -colorspace CMYK -depth 8 "$s/cmyk8.tif"
  convert "$base" -colorspace CMYK -depth 16 "$s/cmyk16.tif"
  convert "$base" -define quantum:format=floating-point -depth 32 -compress none "$s/float32.tif"
  convert "$base" -define quantum:format=floating-point -depth 16 -compress none "$s/half.tif"
  convert "$base" -compress jpeg "$s/ycbcr-jpeg.tif"
  convert "$base" -depth 8 -define tiff:tile-geometry=128x128 "$s/tiled.tif"
  tiffcp -p separate "$s/tiled.tif" "$s/planar.tif" 2>/dev/null
  for o in 3 6 8; do
    cp "$s/g4.tif" "$s/g4-o$o.tif" && tiffset -s 274 $o "$s/g4-o$o.tif"
    cp "$s/rgb16.tif" "$s/rgb16-o$o.tif" && tiffset -s 274 $o "$s/rgb16-o$o.tif"
  done
  # Web graphics with transparency.
  w=$MADE/web
  convert -size 120x80 xc:none -fill '#c03' -draw 'circle 60,40 60,10' -colors 16 "$w/logo.gif"
  convert -size 120x80 xc:none -fill '#06c' -draw 'roundrectangle 5,5 115,75 10,10' "$w/badge.gif"
  convert -size 120x80 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -define bmp:format=bmp4 "$w/alpha32.bmp"
  convert -size 120x80 gradient:red-blue -alpha set -channel A -fx 'j/h' +channel "$w/alpha32.tga"
  convert -size 120x80 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -depth 8 "$w/alpha.tif"
  # Depths that a target widens.
  d=$MADE/depths
  convert "$base" -colors 16 BMP3:"$d/pal4.bmp"
  convert "$base" -colors 4 BMP3:"$d/pal2.bmp"
  convert "$base" -type bilevel BMP3:"$d/mono.bmp"
  convert "$base" -define bmp:subtype=RGB565 "$d/rgb565.bmp"
  convert "$base" -define bmp:subtype=RGB555 "$d/rgb555.bmp"
  convert "$base" -alpha set -define bmp:subtype=ARGB8888 "$d/argb32.bmp"
  convert "$base" -type bilevel "$d/mono.pcx"
  convert "$base" -colors 200 "$d/pal8.pcx"
  convert "$base" -colors 200 "$d/pal8.gif"
  convert "$base" -colorspace gray "$d/grey.tga"
  touch "$MADE/.made"
fi

# ---- every picture, under a short name of its own, converted in one run on all cores ----
WORK=$DIR/convert-work
rm -rf "$WORK"
mkdir -p "$WORK/in"
LIST=$WORK/list.tsv
i=0
has_alpha() { case $(identify -format '%A' "$1[0]" 2>/dev/null | head -c 5) in True|Blend) echo "$1" ;; esac; }
export -f has_alpha
{ [ -d "$DIR/files" ] && find "$DIR/files" -type f; find "$MADE" -type f ! -name '.made' ! -name 'base.ppm'; } | sort |
  if [ "${ALPHA_ONLY:-0}" = 1 ]; then xargs -d '\n' -P "$N" -I{} bash -c 'has_alpha "$1"' _ {} | sort; else cat; fi |
  while IFS= read -r f; do
    ext=$(echo "${f##*.}" | tr 'A-Z' 'a-z')
    case $ext in bmp|gif|jpg|jpeg|jpe|pcx|tga|tif|tiff) ;; *) continue ;; esac
    i=$((i + 1))
    n=$(printf 'f%05d' $i)
    cp "$f" "$WORK/in/$n.$ext"
    printf '%s\t%s\n' "$n.$ext" "$f"
  done > "$LIST"
cd "$WORK/in" || exit 1
ls | grep -viE '\.tiff?$' > ../to-tif.txt
ls | grep -iE '\.tiff?$' > ../to-tga.txt
VELK_JOBS=$N "$VELK" -c $(cat ../to-tif.txt) tif > ../velk-tif.out 2>&1
mv velk.log ../velk-tif.log 2>/dev/null
VELK_JOBS=$N "$VELK" -c $(cat ../to-tga.txt) tga > ../velk-tga.out 2>&1
mv velk.log ../velk-tga.log 2>/dev/null
cat ../velk-tif.log ../velk-tga.log 2>/dev/null > ../velk.log

# ---- each file compared with ImageMagick ----
compare_one() {
  local name=$1 in=$WORK/in base=${1%.*} ext
  ext=$(echo "${1##*.}" | tr 'A-Z' 'a-z')
  local out target
  case $ext in tif|tiff) target=tga ;; *) target=tif ;; esac
  out=$in/$base.$target
  local format
  format=$(case $ext in bmp) echo BMP ;; gif) echo GIF ;; jpg|jpeg|jpe) echo JPEG ;; pcx) echo PCX ;; tga) echo TGA ;; *) echo TIFF ;; esac)
  local ref=$WORK/ref-$base.rgba got=$WORK/got-$base.rgba
  if [ ! -f "$out" ]; then
    local why im=no
    why=$(grep -F "$name" "$WORK/velk.log" | head -1 | sed "s|$name|X|g")
    [ -z "$why" ] && why="(no message)"
    convert "$in/$name[0]" "$WORK/im-$base.tif" >/dev/null 2>&1 && im=yes
    rm -f "$WORK/im-$base.tif"
    printf '%s\t%s\trefused\t%s; IM converts: %s\n' "$name" "$format" "$why" "$im"
    return
  fi
  if ! convert "$in/$name[0]" -auto-orient -colorspace sRGB -alpha off -depth 8 "ppm:$ref" >/dev/null 2>&1; then
    printf '%s\t%s\tkit-only\tImageMagick cannot read it\n' "$name" "$format"
    rm -f "$out"
    return
  fi
  convert "$out" -auto-orient -colorspace sRGB -alpha off -depth 8 "ppm:$got" >/dev/null 2>&1
  local sizeRef sizeGot
  sizeRef=$(identify -format '%[fx:w]x%[fx:h]' "$in/$name[0]" 2>/dev/null | head -1)
  local orient
  orient=$(identify -format '%[orientation]' "$in/$name[0]" 2>/dev/null | head -1)
  case $orient in LeftTop|RightTop|RightBottom|LeftBottom) sizeRef=$(echo "$sizeRef" | awk -Fx '{print $2 "x" $1}') ;; esac
  sizeGot=$(identify -format '%wx%h' "$out" 2>/dev/null | head -1)
  if [ "$sizeRef" != "$sizeGot" ]; then
    printf '%s\t%s\tdiffer\tsize %s, ImageMagick %s\n' "$name" "$format" "$sizeGot" "$sizeRef"
  else
    local peak psnr
    peak=$(compare -metric PAE "ppm:$ref" "ppm:$got" null: 2>&1 | awk '{ printf "%d", $1 / 257 + 0.5 }')
    psnr=$(compare -metric PSNR "ppm:$ref" "ppm:$got" null: 2>&1 | awk '{ print ($1 == "inf") ? 99 : $1 }')
    local depth alpha
    depth=$(identify -format '%z' "$in/$name[0]" 2>/dev/null | head -1)
    alpha=$(identify -format '%A' "$in/$name[0]" 2>/dev/null | head -1)
    local tolerance=0
    [ "${depth:-8}" -gt 8 ] && tolerance=1
    if [ "$alpha" = True ] || [ "$alpha" = Blend ]; then
      # The alpha of source and target, and the colours where the source is opaque.
      local ra=$WORK/ra-$base.pgm ga=$WORK/ga-$base.pgm mask=$WORK/mask-$base.pgm apeak cpeak
      convert "$in/$name[0]" -auto-orient -alpha extract -depth 8 "pgm:$ra" >/dev/null 2>&1
      convert "$out" -auto-orient -alpha extract -depth 8 "pgm:$ga" >/dev/null 2>&1
      convert "pgm:$ra" -threshold 99.99% "pgm:$mask" >/dev/null 2>&1
      apeak=$(compare -metric PAE "pgm:$ra" "pgm:$ga" null: 2>&1 | awk '{ printf "%d", $1 / 257 + 0.5 }')
      convert "ppm:$ref" "pgm:$mask" -compose multiply -composite "ppm:$ref" >/dev/null 2>&1
      convert "ppm:$got" "pgm:$mask" -compose multiply -composite "ppm:$got" >/dev/null 2>&1
      cpeak=$(compare -metric PAE "ppm:$ref" "ppm:$got" null: 2>&1 | awk '{ printf "%d", $1 / 257 + 0.5 }')
      rm -f "$ra" "$ga" "$mask"
      if [ "${apeak:-99}" -le "$tolerance" ] && [ "${cpeak:-99}" -le "$tolerance" ]; then
        printf '%s\t%s\tidentical\talpha kept\n' "$name" "$format"
      elif [ "${apeak:-99}" -le 1 ] && [ "${cpeak:-99}" -le 1 ]; then
        printf '%s\t%s\tclose\talpha and opaque colours within one level\n' "$name" "$format"
      else
        printf '%s\t%s\tdiffer\talpha peak %s, colour peak %s where opaque\n' "$name" "$format" "$apeak" "$cpeak"
      fi
    elif [ "$peak" = 0 ] || { [ "$peak" = 1 ] && [ "${depth:-8}" -gt 8 ]; }; then
      printf '%s\t%s\tidentical\t\n' "$name" "$format"
    elif [ "$peak" = 1 ]; then
      printf '%s\t%s\tclose\twithin one level (%s dB)\n' "$name" "$format" "$psnr"
    elif [ "$format" = JPEG ] && awk -v p="$psnr" 'BEGIN { exit !(p >= 40) }'; then
      printf '%s\t%s\tclose\t%s dB (JPEG decoders)\n' "$name" "$format" "$psnr"
    else
      printf '%s\t%s\tdiffer\tpeak %s, %s dB\n' "$name" "$format" "$peak" "$psnr"
    fi
  fi
  rm -f "$ref" "$got" "$out"
}
export -f compare_one
export WORK
cut -f1 "$LIST" | xargs -P "$N" -I{} bash -c 'compare_one "$@"' _ {} > "$WORK/results.tsv"
# Back to the files' own names.
awk -F'\t' 'NR == FNR { name[$1] = $2; next } { $1 = name[$1]; print }' OFS='\t' "$LIST" "$WORK/results.tsv" | sort > "$DIR/convert.tsv"

awk -F'\t' '
  { files[$2]++; n[$2 "\t" $3]++; total++; if ($3 == "refused") why[$2 ": " $4]++; if ($3 == "differ") dif[$2 ": " $4]++ }
  END {
    printf "%-5s | %5s | %9s | %5s | %6s | %7s | %8s\n", "format", "files", "identical", "close", "differ", "refused", "kit-only"
    split("BMP GIF JPEG PCX TGA TIFF", f, " ")
    for (i = 1; i <= 6; i++) { t = f[i]; if (!files[t]) continue
      printf "%-6s | %5d | %9d | %5d | %6d | %7d | %8d\n", t, files[t], n[t "\tidentical"], n[t "\tclose"], n[t "\tdiffer"], n[t "\trefused"], n[t "\tkit-only"] }
    print "refused, and why:"
    for (k in why) printf "  %4d  %s\n", why[k], k
  }' "$DIR/convert.tsv"
echo "differences: $(awk -F'\t' '$3 == "differ"' "$DIR/convert.tsv" | wc -l) (listed in $DIR/convert.tsv)"
