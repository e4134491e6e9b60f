#!/bin/bash
# Load and save speed of the kit's own BMP, PCX and TGA codecs next to ImageMagick, GraphicsMagick
# and libvips doing the same work on the same pictures, in one run, as ratios.
#
# Usage: bench/kit_own.sh [CORPUS] [RUNS]
#   CORPUS  made by make-corpus.sh (default /work/corpus); RUNS  timings a cell, median taken (5)
# Needs the Release build in build/ (tools/velkimg); the peers that are missing are left out.
#
# Rows: "load X" decodes the file and drops the picture (ImageMagick and GraphicsMagick: to null:,
# libvips: avg); "X -> Y" reads X and writes Y, which is where the writers are timed. Each cell is
# the sum over the corpus's pictures of the median of RUNS timings, in milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
CORPUS=${1:-/work/corpus}
RUNS=${2:-5}
VELKIMG=${VELKIMG:-build/velkimg}
[ -x "$VELKIMG" ] || { echo "build velkimg first (cmake --build build)" >&2; exit 1; }
ls "$CORPUS"/*.bmp24.bmp >/dev/null 2>&1 || { echo "no corpus in $CORPUS" >&2; exit 1; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

have() { command -v "$1" >/dev/null 2>&1; }
TOOLS="velk"
have convert && TOOLS="$TOOLS im"
have gm && TOOLS="$TOOLS gm"
have vips && TOOLS="$TOOLS vips"

# The command of one tool for one operation: load IN, or convert IN OUT.
command_for() {
  local tool=$1 op=$2 in=$3 out=${4:-}
  case "$tool:$op" in
    velk:load) echo "$VELKIMG load $in" ;;
    velk:convert) echo "$VELKIMG convert $in $out" ;;
    im:load) echo "convert $in null:" ;;
    im:convert) echo "convert $in $out" ;;
    gm:load) echo "gm convert $in null:" ;;
    gm:convert) echo "gm convert $in $out" ;;
    vips:load) echo "vips avg $in" ;;
    vips:convert) echo "vips magicksave $in $out" ;;
  esac
}

# Median wall time in microseconds of RUNS runs; "-" when the tool fails.
time_us() {
  local cmd=$1 times=() i t0 t1
  eval "$cmd" >/dev/null 2>&1 || { echo "-"; return; }  # warm the cache, check it works
  for ((i = 0; i < RUNS; i++)); do
    t0=$(date +%s%N)
    eval "$cmd" >/dev/null 2>&1
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p"
}

# Operation rows: label, kind, source suffix, target extension.
ROWS=(
  "load BMP 24|load|bmp24.bmp|"
  "load BMP 8|load|bmp8.bmp|"
  "load PCX 24|load|pcx24.pcx|"
  "load PCX 8|load|pcx8.pcx|"
  "load TGA 24|load|tga24.tga|"
  "TGA 24 -> BMP|convert|tga24.tga|bmp"
  "PCX 8 -> BMP|convert|pcx8.pcx|bmp"
  "BMP 24 -> TGA|convert|bmp24.bmp|tga"
  "BMP 8 -> PCX|convert|bmp8.bmp|pcx"
  "PCX 24 -> TGA|convert|pcx24.pcx|tga"
)

pictures=$(ls "$CORPUS"/*.bmp24.bmp | sed 's/\.bmp24\.bmp$//')
echo "corpus: $CORPUS ($(echo "$pictures" | wc -l) pictures), median of $RUNS runs, sums in ms"
printf '%-16s' "operation"
for t in $TOOLS; do printf '%10s' "$t"; done
for t in $TOOLS; do [ "$t" = velk ] || printf '%12s' "$t/velk"; done
echo
for row in "${ROWS[@]}"; do
  IFS='|' read -r label kind suffix ext <<<"$row"
  declare -A total=()
  for t in $TOOLS; do
    sum=0
    for p in $pictures; do
      in="$p.$suffix"
      out="$OUT/$(basename "$p")_$t.$ext"
      us=$(time_us "$(command_for "$t" "$kind" "$in" "$out")")
      if [ "$us" = "-" ]; then sum="-"; break; fi
      sum=$((sum + us))
      rm -f "$out"
    done
    total[$t]=$sum
  done
  printf '%-16s' "$label"
  for t in $TOOLS; do
    if [ "${total[$t]}" = "-" ]; then printf '%10s' "-"; else printf '%10d' $((total[$t] / 1000)); fi
  done
  for t in $TOOLS; do
    [ "$t" = velk ] && continue
    if [ "${total[$t]}" = "-" ] || [ "${total[velk]}" = "-" ] || [ "${total[velk]}" -eq 0 ]; then
      printf '%12s' "-"
    else
      awk -v a="${total[$t]}" -v b="${total[velk]}" 'BEGIN { printf "%11.2fx", a / b }'
    fi
  done
  echo
  unset total
done
