#!/bin/bash
# "velk -c" on 1 and 8 cores (and 2, 4 and all with ROWS) beside the peers run N at a time, like
# for like: velk makes every file durable (synced before it takes its name), so each peer's run ends
# with "sync" and its files reach the disk inside the time too. For each target: the best of RUNS
# wall times, peer time / velk time (above 1: velk is faster), and each tool's speed-up over its own
# one-core run; then one table of every target's 8-core speed-up for velk (and BEFORE) and the
# peers, and, for scale, what copying the same bytes takes (8 dd writers from memory, each file
# synced: the disk with nothing to convert). The same once more in memory (/dev/shm), where no disk
# is waited for: the cores alone.
#
# Usage: bench/convert_cores.sh [RUNS]    (3 by default)
#   VELK=path/to/velk   (default build/velk)
#   BEFORE=path/to/velk an older build, timed in the same rounds
#   WORK=dir            the photographs of bench/convert.sh (default /work/corpus-convert; run
#                       bench/convert.sh once first, it makes WORK/src-jpg and WORK/src-bmp)
#   TARGETS="tga tif"   the target types (default: bmp gif jpg pcx tga tif; the JPEG target reads
#                       the BMP photographs, every other the JPEG ones)
#   ROWS="1 2 4 8 15"   the core counts (default "1 8"; the speed-up is always 8 over 1)
#   PLACES="disk"       disk, memory or both (default both)
#   PEERS=0             velk alone
# Each run is pinned to the first N cores (taskset), the peers as velk. Needs imagemagick and
# libvips-tools for the peers.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
VELK=${VELK:-$top/build/velk}
BEFORE=${BEFORE:-}
WORK=${WORK:-/work/corpus-convert}
RUNS=${1:-3}
ROWS=${ROWS:-1 8}
[ -d "$WORK/src-jpg" ] || { echo "convert_cores.sh: no $WORK/src-jpg (run bench/convert.sh first)" >&2; exit 1; }
[ -x "$VELK" ] || { echo "convert_cores.sh: $VELK is not built" >&2; exit 1; }
case " $ROWS " in *" 1 "*) ;; *) ROWS="1 $ROWS" ;; esac
case " $ROWS " in *" 8 "*) ;; *) ROWS="$ROWS 8" ;; esac
peers=${PEERS:-1}
command -v mogrify >/dev/null || peers=0
have_vips=0
command -v vips >/dev/null && have_vips=1

# The best of RUNS wall times of the shell command $3, on cores 0..$2-1, in a fresh copy of the
# folder $4 made in $1. The run's folder stays until the next call (its targets are the disk row's).
best() {
  local where=$1 cores=$2 command=$3 src=$4 b=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$where/run"
    cp -r "$src" "$where/run"
    sync
    local s e t
    s=$(date +%s.%N)
    (cd "$where/run" && taskset -c "0-$((cores - 1))" bash -c "$command" >/dev/null 2>&1) || true
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  printf '%.3f' "$b"
}
ratio() { if [ "$1" = - ] || [ "$2" = - ]; then echo -; else echo "scale=2; $1 / $2" | bc -l; fi; }

# What copying the targets of the last run takes: their bytes written from memory by 8 dd writers,
# each file synced.
disk_alone() {
  local where=$1 ext=$2 b=""
  rm -rf /dev/shm/velk-cores-bytes
  mkdir -p /dev/shm/velk-cores-bytes
  cp "$where"/run/*."$ext" /dev/shm/velk-cores-bytes/
  for _ in $(seq "$RUNS"); do
    rm -rf "$where/copy" && mkdir -p "$where/copy" && sync
    local s e t
    s=$(date +%s.%N)
    (cd /dev/shm/velk-cores-bytes && ls | taskset -c 0-7 xargs -P 8 -I{} dd if={} of="$where/copy/{}" bs=4M conv=fsync status=none)
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  rm -rf "$where/copy" /dev/shm/velk-cores-bytes
  printf '%.3f' "$b"
}

echo "$(ls "$WORK/src-jpg" | wc -l) photographs; velk $VELK${BEFORE:+, before $BEFORE}; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
summary=""
for place in ${PLACES:-disk memory}; do
  where=$WORK
  [ "$place" = memory ] && where=/dev/shm/velk-convert-cores
  mkdir -p "$where"
  for t in ${TARGETS:-bmp gif jpg pcx tga tif}; do
    src=$WORK/src-jpg from=jpg
    [ "$t" = jpg ] && src=$WORK/src-bmp from=bmp
    echo
    echo "to $t ($from photographs) on $place"
    printf '%-5s %8s %8s | %8s %8s | %10s %6s %8s | %10s %6s %8s\n' cores velk speedup before speedup \
      "xargs-IM" ratio speedup vips ratio speedup
    declare -A v=() bv=() im=() vp=()
    for n in $ROWS; do
      bv[$n]=- im[$n]=- vp[$n]=-
      [ -n "$BEFORE" ] && bv[$n]=$(best "$where" "$n" "VELK_JOBS=$n '$BEFORE' -c '*.$from' $t" "$src")
      if [ "$peers" != 0 ]; then
        im[$n]=$(best "$where" "$n" "ls *.$from | xargs -P $n -n 2 env MAGICK_THREAD_LIMIT=1 mogrify -limit thread 1 -format $t; sync" "$src")
        [ "$have_vips" = 1 ] &&
          vp[$n]=$(best "$where" "$n" "ls *.$from | VIPS_CONCURRENCY=1 xargs -P $n -I{} vips copy {} {}.$t; sync" "$src")
      fi
      v[$n]=$(best "$where" "$n" "VELK_JOBS=$n '$VELK' -c '*.$from' $t" "$src")
      printf '%-5s %8s %8s | %8s %8s | %10s %6s %8s | %10s %6s %8s\n' "$n" "${v[$n]}" "$(ratio "${v[1]}" "${v[$n]}")" \
        "${bv[$n]}" "$(ratio "${bv[1]}" "${bv[$n]}")" "${im[$n]}" "$(ratio "${im[$n]}" "${v[$n]}")" \
        "$(ratio "${im[1]}" "${im[$n]}")" "${vp[$n]}" "$(ratio "${vp[$n]}" "${v[$n]}")" "$(ratio "${vp[1]}" "${vp[$n]}")"
    done
    alone=-
    [ "$place" = disk ] && alone=$(disk_alone "$where" "$t")
    summary+=$(printf '%-6s %-6s %7s %7s %7s | %7s %7s | %7s %7s | %9s' "$t" "$place" "${v[1]}" "${v[8]}" \
      "$(ratio "${v[1]}" "${v[8]}")" "${bv[8]}" "$(ratio "${bv[1]}" "${bv[8]}")" "$(ratio "${im[1]}" "${im[8]}")" \
      "$(ratio "${vp[1]}" "${vp[8]}")" "$alone")$'\n'
    rm -rf "$where/run"
    unset v bv im vp
  done
done
rm -rf /dev/shm/velk-convert-cores
echo
echo "8 cores over 1: each tool's speed-up (its 1-core time / its 8-core time); dd copy: the targets' bytes"
echo "written from memory by 8 dd writers, each file synced (s): the disk with nothing to convert"
printf '%-6s %-6s %7s %7s %7s | %7s %7s | %7s %7s | %9s\n' target place "velk 1" "velk 8" speedup "bef. 8" speedup \
  "IM" vips "dd copy"
printf '%s' "$summary"
