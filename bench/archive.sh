#!/bin/bash
# The archive side by side with zip -6 / unzip and tar --zstd, in one run on the same pictures:
# wall time to create and to extract, archive size, and the ratios.
# Usage: bench/archive.sh [BUILD_DIR] [CORPUS]   (CORPUS is made by bench/archive_corpus.sh)
# Each tool runs ROUNDS times (default 3), interleaved; the best time of each is shown.
#   BEFORE=path/to/velk   an older build, timed in the same run on every velk row (before/after)
#   ROWS_ONLY=1           skip the main table
# After the main table: all cores against tar with zstd -T0 and zstd -T0 (VELK_JOBS=1 and all),
# -x of 256 small entries, -d of one entry (of the large archive and of the small one), -la,
# start-up, and the peak memory of -a.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
CORPUS=${2:-/work/corpus-archive}
VELK="$BUILD/velk"
ROUNDS=${ROUNDS:-3}
[ -x "$VELK" ] || { echo "no $VELK: build first" >&2; exit 2; }
[ -d "$CORPUS" ] || "$HERE/archive_corpus.sh" "$CORPUS"
for tool in zip unzip zstd tar; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install zip unzip zstd)" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/velk-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
FILES=("$CORPUS"/*)
COUNT=${#FILES[@]}
BYTES=$(cat "${FILES[@]}" | wc -c)
cat "${FILES[@]}" >/dev/null  # every tool starts from the page cache

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }
check() {  # the extracted files must be the originals
  for f in "${FILES[@]}"; do cmp -s "$f" "$1/$(basename "$f")" || { echo "$3: $(basename "$f") differs" >&2; exit 1; }; done
}

min() { echo "if ($1 < $2) $1 else $2" | bc; }
if [ -z "${ROWS_ONLY:-}" ]; then  # ROWS_ONLY=1: only the rows after the main table
velk_c=999; velk_x=999; zip_c=999; zip_x=999; tar_c=999; tar_x=999
for round in $(seq "$ROUNDS"); do
  rm -rf "$WORK/velk" "$WORK/zip" "$WORK/tar"
  mkdir -p "$WORK/velk/out" "$WORK/zip/out" "$WORK/tar/out"

  t0=$(now); (cd "$WORK/velk" && "$VELK" -a pics.vlk "${FILES[@]}" >/dev/null); t1=$(now)
  (cd "$WORK/velk/out" && "$VELK" -x ../pics.vlk >/dev/null); t2=$(now)
  check "$WORK/velk/out" x velk
  velk_c=$(min "$velk_c" "$(elapsed $t0 $t1)"); velk_x=$(min "$velk_x" "$(elapsed $t1 $t2)")
  velk_s=$(stat -c %s "$WORK/velk/pics.vlk")

  t0=$(now); (cd "$WORK/zip" && zip -q -6 -j pics.zip "${FILES[@]}"); t1=$(now)
  (cd "$WORK/zip/out" && unzip -q ../pics.zip); t2=$(now)
  check "$WORK/zip/out" x zip
  zip_c=$(min "$zip_c" "$(elapsed $t0 $t1)"); zip_x=$(min "$zip_x" "$(elapsed $t1 $t2)")
  zip_s=$(stat -c %s "$WORK/zip/pics.zip")

  t0=$(now); tar --zstd -cf "$WORK/tar/pics.tar.zst" -C "$CORPUS" .; t1=$(now)
  tar --zstd -xf "$WORK/tar/pics.tar.zst" -C "$WORK/tar/out"; t2=$(now)
  check "$WORK/tar/out" x tar
  tar_c=$(min "$tar_c" "$(elapsed $t0 $t1)"); tar_x=$(min "$tar_x" "$(elapsed $t1 $t2)")
  tar_s=$(stat -c %s "$WORK/tar/pics.tar.zst")
done

echo "$COUNT files, best of $ROUNDS rounds, $BYTES bytes ($(echo "scale=1; $BYTES / 1048576" | bc) MiB) from $CORPUS"
printf '%-16s %10s %10s %14s %8s\n' tool "create s" "extract s" "archive bytes" "size %"
row() { printf '%-16s %10.3f %10.3f %14d %8.1f\n' "$1" "$2" "$3" "$4" "$(echo "scale=4; 100 * $4 / $BYTES" | bc)"; }
row "velk -a / -x" "$velk_c" "$velk_x" "$velk_s"
row "zip -6 / unzip" "$zip_c" "$zip_x" "$zip_s"
row "tar --zstd" "$tar_c" "$tar_x" "$tar_s"
ratio() { echo "scale=2; $1 / $2" | bc; }
echo
echo "create:  zip -6 / velk -a     = $(ratio "$zip_c" "$velk_c")x   (target >= 4)"
echo "         velk -a / tar --zstd = $(ratio "$velk_c" "$tar_c")x   (target <= 1.5)"
echo "extract: unzip / velk -x      = $(ratio "$zip_x" "$velk_x")x   (target >= 1.5)"
echo "         velk -x / tar --zstd = $(ratio "$velk_x" "$tar_x")x   (target <= 1.5)"
fi

# ---- the rows of the all-core work and of the small paths. Each line: the best wall time of
# ROUNDS runs of velk (and of BEFORE), of the peers, and peer time / velk time (above 1: velk is
# faster). The commands of a row take turns run by run, so that a change of load on the machine
# falls on all of them alike; PREPARE runs untimed before each run. ----
NPROC=$(nproc)
B=${BEFORE:-}
# race PREPARE COMMAND...: each COMMAND (a shell string, run in $WORK/row) timed ROUNDS times in
# turn; prints the best time of each, in seconds. hyperfine's clock (when installed) for short ones.
race() {
  local prepare=$1; shift
  local -a best=()
  local r i
  for ((r = 0; r < ROUNDS; r++)); do
    for ((i = 1; i <= $#; i++)); do
      local cmd=${!i} t
      if [ "$cmd" = - ]; then best[i]=-; continue; fi
      (cd "$WORK/row" && eval "$prepare")
      local t0 t1
      t0=$(now); (cd "$WORK/row" && eval "$cmd" >/dev/null 2>&1) || echo "archive.sh: failed: $cmd" >&2; t1=$(now)
      t=$(elapsed "$t0" "$t1")
      if [ -z "${best[i]:-}" ] || [ "$(echo "$t < ${best[i]}" | bc -l)" = 1 ]; then best[i]=$t; fi
    done
  done
  for ((i = 1; i <= $#; i++)); do printf '%s ' "${best[i]}"; done
}
# quick COMMAND...: the same for commands of a few milliseconds, by hyperfine when installed.
quick() {
  if ! command -v hyperfine >/dev/null; then ROUNDS=20 race : "$@"; return; fi
  local cmd
  for cmd in "$@"; do
    if [ "$cmd" = - ]; then printf -- '- '; continue; fi
    rm -f "$WORK/hf.csv"
    (cd "$WORK/row" && hyperfine -N -i -w 3 -r 30 --export-csv "$WORK/hf.csv" "$cmd" >/dev/null 2>&1)
    awk -F, 'NR == 2 {printf "%.4f ", $7; found = 1} END {if (!found) printf "- "}' "$WORK/hf.csv" 2>/dev/null ||
      printf -- '- '
  done
}
row2() {  # NAME VELK BEFORE [PEER_NAME PEER_TIME]...
  local name=$1 v=$2 before=$3; shift 3
  local line
  if [ "$before" = - ]; then line=$(printf '%-34s %9.4f %9s' "$name" "$v" -); else line=$(printf '%-34s %9.4f %9.4f' "$name" "$v" "$before"); fi
  while [ $# -ge 2 ]; do
    line+=$(printf ' | %-22s %9.4f %6sx' "$1" "$2" "$(echo "scale=2; $2 / $v" | bc -l)")
    shift 2
  done
  echo "$line"
}
bcmd() { if [ -n "$B" ]; then echo "$1"; else echo -; fi; }  # a command of BEFORE, or "-"
V=$(printf '%q' "$VELK"); BV=$([ -n "$B" ] && printf '%q' "$B" || echo "")
FL=$(printf '%q ' "${FILES[@]}")
rm -rf "$WORK/row"; mkdir -p "$WORK/row"
echo
printf '%-34s %9s %9s | peers (time, peer/velk)\n' row "velk s" "before s"

# All cores: -a and -x of the whole collection, against tar with zstd -1 on all cores and zstd -T0.
cat "${FILES[@]}" > "$WORK/all.bin"
read -r a a1 b t z <<<"$(race 'rm -f pics.vlk pics.tzst all.zst' "$V -a pics.vlk $FL" "VELK_JOBS=1 $V -a pics.vlk $FL" \
  "$(bcmd "$BV -a pics.vlk $FL")" "tar -I 'zstd -T0 -1' -cf pics.tzst -C $(printf '%q' "$CORPUS") ." \
  "zstd -q -T0 -1 $(printf '%q' "$WORK/all.bin") -o all.zst")"
row2 "-a $COUNT files, all $NPROC cores" "$a" "$b" "tar -I 'zstd -T0 -1'" "$t" "zstd -T0 -1 (one file)" "$z"
row2 "-a $COUNT files, VELK_JOBS=1" "$a1" - "tar -I 'zstd -T0 -1'" "$t"
(cd "$WORK/row" && rm -f pics.vlk && "$VELK" -a pics.vlk "${FILES[@]}" >/dev/null &&
  tar -I 'zstd -T0 -1' -cf pics.tzst -C "$CORPUS" . && zstd -q -f -T0 -1 "$WORK/all.bin" -o all.zst)
read -r x x1 b t z <<<"$(race 'rm -rf out all.out && mkdir out' "cd out && $V -x ../pics.vlk" \
  "cd out && VELK_JOBS=1 $V -x ../pics.vlk" "$(bcmd "cd out && $BV -x ../pics.vlk")" \
  "tar -I 'zstd -T0' -xf pics.tzst -C out" "zstd -q -d -T0 all.zst -o all.out")"
row2 "-x $COUNT files, all $NPROC cores" "$x" "$b" "tar -I 'zstd -T0' -x" "$t" "zstd -d (one file)" "$z"
row2 "-x $COUNT files, VELK_JOBS=1" "$x1" - "tar -I 'zstd -T0' -x" "$t"
rm -rf "$WORK/all.bin" "$WORK/row/all.zst" "$WORK/row/all.out" "$WORK/row/pics.tzst" "$WORK/row/out"

# -d of one entry from the large archive, against zip -d.
(cd "$WORK/row" && zip -q -6 -j pics.zip "${FILES[@]}" && cp pics.vlk keep.vlk && cp pics.zip keep.zip)
victim=$(basename "${FILES[$((COUNT / 2))]}")
read -r d b t ts <<<"$(race 'cp keep.vlk pics.vlk && cp keep.zip pics.zip && sync' "$V -d pics.vlk $victim" \
  "$(bcmd "$BV -d pics.vlk $victim")" "zip -q -d pics.zip $victim" "zip -q -d pics.zip $victim && sync -f pics.zip")"
row2 "-d one entry of $(du -m "$WORK/row/keep.vlk" | cut -f1) MB" "$d" "$b" "zip -d" "$t" "zip -d, sync -f (durable)" "$ts"
rm -f "$WORK/row/pics.zip" "$WORK/row/keep.zip" "$WORK/row/pics.vlk" "$WORK/row/keep.vlk"

# 256 small entries (2 to 20 KB of picture-like bytes): -x into an empty folder, -la; start-up.
mkdir -p "$WORK/small"
python3 - "$WORK/small" <<'PY'
import random, sys
random.seed(1)
for i in range(256):
    n = random.randint(2000, 20000)
    open(f"{sys.argv[1]}/f{i:03d}.gif", "wb").write(bytes(random.getrandbits(5) for _ in range(n)))
PY
SMALL=("$WORK"/small/*.gif)
(cd "$WORK/row" && "$VELK" -a small.vlk "${SMALL[@]}" >/dev/null && tar -cf small.tar -C "$WORK/small" . &&
  zip -q -j small.zip "${SMALL[@]}")
read -r x b t u <<<"$(ROUNDS=$((ROUNDS * 4)) race 'rm -rf out && mkdir out' "cd out && $V -x ../small.vlk" \
  "$(bcmd "cd out && $BV -x ../small.vlk")" "tar -xf small.tar -C out" "unzip -q small.zip -d out")"
row2 "-x 256 small entries" "$x" "$b" "tar -xf" "$t" "unzip" "$u"
# -d of one of the 256: start-up, the directory, the copy and the syncs (zip -d does not sync).
(cd "$WORK/row" && cp small.vlk keep-small.vlk && cp small.zip keep-small.zip)
read -r d b t ts <<<"$("$HERE/short_runs.py" $((ROUNDS * 10)) "$WORK/row" 'cp keep-small.vlk d.vlk && cp keep-small.zip d.zip' \
  "$VELK -d d.vlk f128.gif" "$(bcmd "$B -d d.vlk f128.gif")" "zip -q -d d.zip f128.gif" \
  "zip -q -d d.zip f128.gif && sync -f d.zip")"
row2 "-d one of 256 small entries" "$d" "$b" "zip -d" "$t" "zip -d, sync -f (durable)" "$ts"
rm -f "$WORK/row/keep-small.vlk" "$WORK/row/keep-small.zip" "$WORK/row/d.vlk" "$WORK/row/d.zip"
read -r l b u <<<"$(quick "$VELK -la small.vlk" "$(bcmd "$B -la small.vlk")" "unzip -l small.zip")"
row2 "-la 256 entries" "$l" "$b" "unzip -l" "$u"
read -r v b z e <<<"$("$HERE/short_runs.py" 500 "$WORK/row" : "$VELK --version" "$(bcmd "$B --version")" \
  "zstd --version" /bin/true)"
row2 "--version (start-up)" "$v" "$b" "zstd --version" "$z" "/bin/true (exec floor)" "$e"

# The peak memory of -a of the largest file (resident, from /usr/bin/time).
if [ -x /usr/bin/time ]; then
  big=$(ls -S "${FILES[@]}" | head -1)
  peak() { (cd "$WORK/row" && rm -f m.vlk && /usr/bin/time -f %M "$@" -a m.vlk "$big" 2>&1 >/dev/null | tail -1); }
  echo "-a peak memory of $(basename "$big") ($(stat -c %s "$big") bytes): velk $(peak "$VELK") KB${BEFORE:+, before $(peak "$BEFORE") KB}"
fi
