#!/bin/bash
# velk -x side by side with tar -xf, in one run: the time of 256 small entries (against plain
# tar -xf and against tar -xf followed by sync -f, which gives tar the same durability), and the
# peak memory (resident, from /usr/bin/time) of one 13 MB entry, of the whole picture set and of
# one entry of about 300 MB.
# Usage: bench/extract.sh [BUILD_DIR] [CORPUS]   (CORPUS is made by bench/archive_corpus.sh)
#   BEFORE=path/to/velk   an older build, timed in the same run (before/after)
#   ROUNDS=N              rounds of the small-entry row (default 40); the best and the median shown
#   BENCH_CPU=LIST        pin every command (taskset -c LIST)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
CORPUS=${2:-/work/corpus-archive}
VELK="$BUILD/velk"
ROUNDS=${ROUNDS:-40}
B=${BEFORE:-}
[ -x "$VELK" ] || { echo "no $VELK: build first" >&2; exit 2; }
[ -d "$CORPUS" ] || "$HERE/archive_corpus.sh" "$CORPUS"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 2; }
PIN=()
[ -n "${BENCH_CPU:-}" ] && PIN=(taskset -c "$BENCH_CPU")

WORK=$(mktemp -d "${BENCH_DIR:-/tmp}/velk-xbench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
now() { date +%s%N; }

# ---- 256 small entries (2 to 20 KB of picture-like bytes) into an empty folder ----
mkdir -p "$WORK/small" "$WORK/row"
python3 - "$WORK/small" <<'PY'
import random, sys
random.seed(1)
for i in range(256):
    n = random.randint(2000, 20000)
    open(f"{sys.argv[1]}/f{i:03d}.gif", "wb").write(bytes(random.getrandbits(5) for _ in range(n)))
PY
(cd "$WORK/row" && "$VELK" -a small.vlk "$WORK"/small/*.gif >/dev/null && tar -cf small.tar -C "$WORK/small" .)
# Each run writes into a folder of its own, and the folders go only after the last round: files
# deleted a moment before make the file system look longer for a free inode (ext4 passes over
# recently deleted ones), which would fall on whichever command ran next.
declare -a names=("velk -x") cmds=("cd OUT && ${PIN[*]} $(printf '%q' "$VELK") -x ../small.vlk")
if [ -n "$B" ]; then names+=("before -x"); cmds+=("cd OUT && ${PIN[*]} $(printf '%q' "$B") -x ../small.vlk"); fi
names+=("tar -xf" "tar -xf; sync -f .")
cmds+=("${PIN[*]} tar -xf small.tar -C OUT" "${PIN[*]} tar -xf small.tar -C OUT && sync -f OUT")
declare -A times
for ((r = 0; r < ROUNDS; r++)); do
  for i in "${!cmds[@]}"; do
    out="out.$r.$i"
    mkdir "$WORK/row/$out"
    t0=$(now); (cd "$WORK/row" && eval "${cmds[$i]//OUT/$out}" >/dev/null 2>&1) || echo "failed: ${cmds[$i]}" >&2; t1=$(now)
    times[$i]+="$(( (t1 - t0) / 1000 )) "
  done
done
rm -rf "$WORK"/row/out.*
(cd "$WORK/row" && rm -rf out && mkdir out && cd out && "$VELK" -x ../small.vlk >/dev/null &&
  for f in "$WORK"/small/*; do cmp -s "$f" "$(basename "$f")" || { echo "velk: $(basename "$f") differs" >&2; exit 1; }; done)
summary() {  # best and median of a list of microseconds, in ms
  tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {printf "%.2f %.2f", a[1]/1000, a[int((NR+1)/2)]/1000}'
}
echo "-x of 256 small entries, $ROUNDS rounds interleaved (ms: best, median; ratio = peer median / velk median)"
read -r vbest vmed <<<"$(summary "${times[0]}")"
for i in "${!cmds[@]}"; do
  read -r best med <<<"$(summary "${times[$i]}")"
  printf '  %-22s %8.2f %8.2f   %sx\n' "${names[$i]}" "$best" "$med" "$(echo "scale=2; $med / $vmed" | bc -l)"
done

# ---- peak memory ----
big="$CORPUS/$(ls -S "$CORPUS" | grep -i '\.bmp$' | head -1)"
mkdir -p "$WORK/mem"
cp "$big" "$WORK/mem/one.bmp"
for ((k = 0; k < 22; k++)); do cat "$big"; done >"$WORK/mem/huge.bmp"
(cd "$WORK/mem" && "$VELK" -a one.vlk one.bmp >/dev/null && "$VELK" -a huge.vlk huge.bmp >/dev/null &&
  "$VELK" -a set.vlk "$CORPUS"/* >/dev/null &&
  tar -cf one.tar one.bmp && tar -cf huge.tar huge.bmp && tar -cf set.tar -C "$CORPUS" . && rm one.bmp huge.bmp)
peak() {  # ARCHIVE COMMAND...: KB and seconds
  (cd "$WORK/mem" && rm -rf out && mkdir out && cd out && /usr/bin/time -f '%M %e' "${@:2}" 2>&1 >/dev/null | tail -1)
}
echo "peak memory of -x (KB, s; goal: velk <= 2 x tar + 16384 KB)"
for a in one set huge; do
  case $a in one) what="one $(($(wc -c <"$big") / 1000000)) MB entry" ;;
    set) what="$(ls "$CORPUS" | wc -l) files" ;; huge) what="one $((22 * $(wc -c <"$big") / 1000000)) MB entry" ;; esac
  read -r vk vs <<<"$(peak $a "${PIN[@]}" "$VELK" -x ../$a.vlk)"
  line=$(printf '  %-20s velk %7s KB %6ss' "$what" "$vk" "$vs")
  if [ -n "$B" ]; then read -r bk bs <<<"$(peak $a "${PIN[@]}" "$B" -x ../$a.vlk)"; line+=$(printf ' | before %7s KB %6ss' "$bk" "$bs"); fi
  read -r tk ts <<<"$(peak $a "${PIN[@]}" tar -xf ../$a.tar)"
  line+=$(printf ' | tar %6s KB %6ss | limit %s KB' "$tk" "$ts" "$((2 * tk + 16384))")
  echo "$line"
done
