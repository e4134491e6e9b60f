#!/bin/bash
# Archive format 2 against format 1.1 on the same pictures, and velk -t against zstd -t and
# unzip -t, in one run: -a of the collection into an empty archive of each format and -x of each
# (the corpus's names fit format 1.1), then -t of the format-2 archive, zstd -t of the pictures compressed one
# by one with zstd -1, and unzip -t of a zip of them. Rounds are interleaved; the best time of
# each command is shown, and the ratios.
# Usage: bench/archive_format2.sh [BUILD_DIR] [CORPUS]   (CORPUS from bench/archive_corpus.sh)
#   ROUNDS (default 5); TMPDIR where the archives and files are written
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
CORPUS=${2:-/work/corpus-archive}
VELK="$BUILD/velk"
ROUNDS=${ROUNDS:-5}
[ -x "$VELK" ] || { echo "no $VELK: build first" >&2; exit 2; }
[ -d "$CORPUS" ] || "$HERE/archive_corpus.sh" "$CORPUS"
for tool in zip unzip zstd; do command -v $tool >/dev/null || { echo "needs $tool" >&2; exit 2; }; done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velk-bench-f2-XXXXXX")  # TMPDIR=/dev/shm: no disk in the figures
trap 'rm -rf "$WORK"' EXIT
FILES=("$CORPUS"/*)
BYTES=$(cat "${FILES[@]}" | wc -c)
cat "${FILES[@]}" >/dev/null

now() { date +%s.%N; }
best() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
# timed KEY COMMAND...: its wall time on stdout; its CPU time (user + system) added to CPU[KEY].
declare -A CPU
timed() {
  local key=$1 t0 t1; shift
  t0=$(now); /usr/bin/time -f "%U %S" -o "$WORK/cpu" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2; t1=$(now)
  echo "$key $(awk '{print $1 + $2}' "$WORK/cpu")" >> "$WORK/cpu.all"
  echo "$t1 - $t0" | bc -l
}

mkdir -p "$WORK/zst"
for f in "${FILES[@]}"; do zstd -q -1 "$f" -o "$WORK/zst/$(basename "$f").zst"; done
zip -q -j "$WORK/pics.zip" "${FILES[@]}"
# The empty archive of each format: the same pictures go into each.
"$VELK" -q -a --format=2 "$WORK/e2.vlk" "${FILES[0]}" >/dev/null && "$VELK" -q -d "$WORK/e2.vlk" "$(basename "${FILES[0]}")" >/dev/null
printf 'Velk1.1\0\0' > "$WORK/e1.vlk"
a1= a2= x1= x2= t2= zt= ut=
for r in $(seq "$ROUNDS"); do
  cp "$WORK/e1.vlk" "$WORK/p1.vlk"; cp "$WORK/e2.vlk" "$WORK/p2.vlk"
  a1=$(best "$a1" "$(timed a1 "$VELK" -q -a "$WORK/p1.vlk" "${FILES[@]}")")
  a2=$(best "$a2" "$(timed a2 "$VELK" -q -a "$WORK/p2.vlk" "${FILES[@]}")")
  rm -rf "$WORK/o1" "$WORK/o2"; mkdir "$WORK/o1" "$WORK/o2"
  x1=$(best "$x1" "$(cd "$WORK/o1" && timed x1 "$VELK" -q -x ../p1.vlk)")
  x2=$(best "$x2" "$(cd "$WORK/o2" && timed x2 "$VELK" -q -x ../p2.vlk)")
  t2=$(best "$t2" "$(timed t2 "$VELK" -q -t "$WORK/p2.vlk")")
  zt=$(best "$zt" "$(timed zt zstd -q -t "$WORK"/zst/*.zst)")
  ut=$(best "$ut" "$(timed ut unzip -qq -t "$WORK/pics.zip")")
done
for f in "${FILES[@]}"; do cmp -s "$f" "$WORK/o2/$(basename "$f")" || { echo "format 2: $(basename "$f") differs" >&2; exit 1; }; done
"$VELK" -q -t "$WORK/p2.vlk" | tail -1
echo "${#FILES[@]} files, $BYTES bytes ($(echo "scale=1; $BYTES / 1048576" | bc) MiB), best of $ROUNDS"
cpu() { awk -v k="$1" '$1 == k {s += $2; n++} END {printf "%.3f", s / n}' "$WORK/cpu.all"; }
printf '%-34s %9s %9s\n' command "best s" "mean CPU s"
row() { printf '%-34s %9.3f %9s\n' "$1" "$2" "$(cpu "$3")"; }
row "velk -a (into format 1.1)" "$a1" a1; row "velk -a (into format 2)" "$a2" a2
row "velk -x (format 1.1)" "$x1" x1; row "velk -x (format 2)" "$x2" x2
row "velk -t (format 2)" "$t2" t2; row "zstd -t (zstd -1, one per file)" "$zt" zt; row "unzip -t" "$ut" ut
pct() { echo "scale=1; 100 * ($2 - $1) / $1" | bc -l; }
echo "format 2 / 1.1, best wall:  -a $(pct "$a1" "$a2") %   -x $(pct "$x1" "$x2") %   (target <= 2 %)"
echo "format 2 / 1.1, mean CPU:   -a $(pct "$(cpu a1)" "$(cpu a2)") %   -x $(pct "$(cpu x1)" "$(cpu x2)") %"
echo "-t:  zstd -t / velk -t = $(echo "scale=2; $zt / $t2" | bc -l)x   unzip -t / velk -t = $(echo "scale=2; $ut / $t2" | bc -l)x   (target >= 1)"
echo "archive bytes: format 1.1 $(stat -c %s "$WORK/p1.vlk"), format 2 $(stat -c %s "$WORK/p2.vlk")"
