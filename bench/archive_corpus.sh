#!/bin/bash
# Makes the picture set of the archive benchmark: the corpus of make-corpus.sh (five pictures in
# eight forms) under names that fit an archive entry, plus crops of the five masters in all six
# formats, to more than 100 files and 200 MB. Usage: archive_corpus.sh [OUTDIR] [CORPUS]
set -euo pipefail
OUT=${1:-/work/corpus-archive}
SRC=${2:-/work/corpus}
MAKE=${MAKE_CORPUS:-/work/shared/bench/make-corpus.sh}
if [ ! -d "$SRC/master" ]; then bash "$MAKE" "$SRC" >/dev/null; fi
mkdir -p "$OUT"
declare -A short=([kleiber]=kl [ladybird]=lb [raindrops]=rd [screen]=sc [storm]=st)
declare -A form=([bmp24.bmp]=b24.bmp [bmp8.bmp]=b8.bmp [gif]=g.gif [pcx24.pcx]=p24.pcx [pcx8.pcx]=p8.pcx
                 [q90.jpg]=q.jpg [tga24.tga]=t.tga [tif24.tif]=f.tif)
for name in "${!short[@]}"; do
  for f in "${!form[@]}"; do
    target="$OUT/${short[$name]}0${form[$f]}"
    [ -f "$target" ] || cp "$SRC/$name.$f" "$target"
  done
  # Crops: three sizes, each in the six formats (8-bit GIF, 24-bit for the others).
  i=1
  for geometry in 1600x900+100+60 1024x768+300+200 800x600+500+300; do
    m="$SRC/master/$name.png"
    p="$OUT/${short[$name]}$i"
    [ -f "$p.bmp" ] || convert "$m" -crop "$geometry" +repage -depth 8 -type TrueColor BMP3:"$p.bmp"
    [ -f "$p.tga" ] || convert "$m" -crop "$geometry" +repage -depth 8 -type TrueColor -compress None TGA:"$p.tga"
    [ -f "$p.tif" ] || convert "$m" -crop "$geometry" +repage -depth 8 -type TrueColor -compress None TIFF:"$p.tif"
    [ -f "$p.pcx" ] || convert "$m" -crop "$geometry" +repage -depth 8 -type TrueColor PCX:"$p.pcx"
    [ -f "$p.gif" ] || convert "$m" -crop "$geometry" +repage -depth 8 -colors 256 GIF:"$p.gif"
    [ -f "$p.jpg" ] || convert "$m" -crop "$geometry" +repage -quality 90 JPEG:"$p.jpg"
    i=$((i + 1))
  done
done
echo "$(ls "$OUT" | wc -l) files, $(du -sb "$OUT" | cut -f1) bytes in $OUT"
