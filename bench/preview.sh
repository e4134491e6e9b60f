#!/bin/bash
# The preview beside the lists: time from a key to the picture (1920x1080 JPEG, 16 MB BMP, the
# same as archive entries, as ratios to the files), the list's speed holding Down through 256
# entries with the preview on and off (in Velk's code, and in the real program in tmux), and the
# preview's memory next to the viewer's for the same file.
#
# Usage: bench/preview.sh [PHOTO]
#   PHOTO  a photograph to make the pictures from (default: an ImageMagick plasma picture)
# Needs the Release build in build/ (bench_preview, velk) and ImageMagick; tmux for the last part.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
[ -x build/bench_preview ] && [ -x build/velk ] || { echo "build first (cmake --build build)" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick (convert) is needed" >&2; exit 1; }
OUT=$(mktemp -d)
trap 'tmux -L velk_bench_preview kill-server 2>/dev/null || true; rm -rf "$OUT"' EXIT

SOURCE=${1:-plasma:fractal}
convert -size 1920x1080 "$SOURCE" -resize '1920x1080!' -quality 90 "$OUT/big.jpg"
convert "$OUT/big.jpg" -resize '2360x2360!' -type TrueColor BMP3:"$OUT/big.bmp"
mkdir -p "$OUT/list" "$OUT/home"
for i in $(seq 0 255); do
  printf -v name 'f%03d.bmp' "$i"
  convert -size 320x240 "xc:rgb($((i % 256)),$(((i * 7) % 256)),$(((i * 13) % 256)))" -type TrueColor BMP3:"$OUT/list/$name"
done
(cd "$OUT" && VELK_HOME="$OUT/home" "$ROOT/build/velk" -a pics.vlk big.jpg big.bmp >/dev/null)
ls -l "$OUT/big.jpg" "$OUT/big.bmp" "$OUT/pics.vlk" | awk '{print $5, $9}'
echo
build/bench_preview "$OUT"

# The real program: 255 Down keys sent at once to the list of 256 pictures, timed until the
# highlight reaches the last entry, with the preview off and on (blocks, 80x25).
if command -v tmux >/dev/null; then
  echo
  echo "velk in tmux, F2 then 255 Down keys at once, until f255.bmp is highlighted:"
  for preview in 0 1; do
    T="tmux -L velk_bench_preview -f /dev/null"
    $T kill-server 2>/dev/null || true
    $T new-session -d -s b -x 80 -y 25 -c "$OUT/list" \
      "VELK_PREVIEW=$preview VELK_HOME=$OUT/home VELK_GRAPHICS=blocks TERM=xterm-256color $ROOT/build/velk -nomouse; sleep 60"
    until $T capture-pane -p -t b | grep -q "F1: Change directory"; do sleep 0.05; done
    $T send-keys -t b F2
    until $T capture-pane -p -t b | grep -q "GRAPHIC FILES"; do sleep 0.05; done
    sleep 0.3
    keys=$(printf 'Down %.0s' $(seq 1 255))
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    $T send-keys -t b $keys
    until $T capture-pane -p -e -t b | grep -q $'\e\\[34m\e\\[47m *f255.bmp'; do sleep 0.01; done
    end=$(date +%s%N)
    echo "  preview $([ $preview = 1 ] && echo on || echo off): $(( (end - start) / 1000000 )) ms"
    $T kill-server 2>/dev/null || true
  done
fi
