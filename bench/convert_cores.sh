#!/bin/bash
# "velk -c" on 1, 2, 4, 8 and all cores beside the peers run N at a time, like for like: velk makes
# every file durable (synced before it takes its name), so each peer's run ends with "sync" and its
# files reach the disk inside the time too. The same rows once more in memory (/dev/shm), where no
# disk is waited for: the cores alone. Prints the best of RUNS wall times and peer time / velk time
# (above 1: velk is faster), and velk's speed-up over its one-core run.
#
# Usage: bench/convert_cores.sh [RUNS]    (3 by default)
#   VELK=path/to/velk   (default build/velk)
#   WORK=dir            the photographs of bench/convert.sh (default /work/corpus-convert; run
#                       bench/convert.sh once first, it makes WORK/src-jpg)
#   TARGETS="tif gif"   the target types (default tif; gif adds the colour reduction)
#   PEERS=0             velk alone
# Needs imagemagick, graphicsmagick and libvips-tools.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELK=${VELK:-$top/build/velk}
WORK=${WORK:-/work/corpus-convert}
RUNS=${1:-3}
SRC="$WORK/src-jpg"
[ -d "$SRC" ] || { echo "convert_cores.sh: no $SRC (run bench/convert.sh first)" >&2; exit 1; }
[ -x "$VELK" ] || { echo "convert_cores.sh: $VELK is not built" >&2; exit 1; }
all=$(nproc)

# The best of RUNS wall times of the shell command $2, run in a fresh copy of the photographs in $1.
best() {
  local where=$1 command=$2 b=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$where/run"
    cp -r "$SRC" "$where/run"
    sync
    local s e t
    s=$(date +%s.%N)
    (cd "$where/run" && eval "$command" >/dev/null 2>&1) || true
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  rm -rf "$where/run"
  printf '%.3f' "$b"
}
ratio() { echo "scale=2; $1 / $2" | bc -l; }

echo "$(ls "$SRC" | wc -l) JPEG photographs from $SRC; $all cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
for where in "$WORK" /dev/shm/velk-convert-cores; do
  mkdir -p "$where"
  for t in ${TARGETS:-tif}; do
    echo
    echo "to $t in $where"
    printf '%-5s %8s %8s | %10s %6s | %10s %6s\n' jobs velk speedup "xargs-IM" ratio "vips" ratio
    one=""
    for n in 1 2 4 8 "$all"; do
      v=$(best "$where" "VELK_JOBS=$n '$VELK' -c '*.jpg' $t")
      [ -n "$one" ] || one=$v
      im=- vp=- imr=- vpr=-
      if [ "${PEERS:-1}" != 0 ]; then
        im=$(best "$where" "ls *.jpg | xargs -P $n -n 2 env MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -format $t; sync")
        imr=$(ratio "$im" "$v")
        if command -v vips >/dev/null; then
          vp=$(best "$where" "ls *.jpg | VIPS_CONCURRENCY=1 xargs -P $n -I{} vips copy {} {}.$t; sync")
          vpr=$(ratio "$vp" "$v")
        fi
      fi
      printf '%-5s %8s %8s | %10s %6s | %10s %6s\n' "$n" "$v" "$(ratio "$one" "$v")" "$im" "$imr" "$vp" "$vpr"
    done
    if [ "${PEERS:-1}" != 0 ]; then
      echo "gm mogrify -format $t (its own threads), then sync: $(best "$where" "gm mogrify -format $t '*.jpg'; sync") s"
    fi
  done
done
rm -rf /dev/shm/velk-convert-cores
