#!/bin/bash
# Re-creates a set of real-world pictures (BMP, GIF, JPEG, PCX, TGA, TIFF) from Debian packages and
# reads every one through the imaging kit, compared with ImageMagick's decode (tools/velkcheck).
#
# Usage: tools/realworld.sh [DIR] [BUILD_DIR]
#   DIR        where the packages and pictures go (default: realworld beside the repository); the
#              set is never put into the repository
#   BUILD_DIR  a build with velkcheck (default: build)
#
# Packages are fetched with `apt-get download` (nothing is installed) and only their pictures are
# kept: DIR/files/PACKAGE/... . Results: DIR/results.tsv (one line a file, columns as velkcheck
# prints them) and a summary on standard output. A second run reuses what is there.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
DIR=${1:-$(dirname "$here")/realworld}
BUILD=${2:-$here/build}
CHECK=$BUILD/velkcheck
[ -x "$CHECK" ] || { echo "realworld.sh: $CHECK not built" >&2; exit 1; }
command -v convert >/dev/null || { echo "realworld.sh: ImageMagick (convert) is needed" >&2; exit 1; }

# Games data, icon sets and themes, documentation, scientific and desktop packages: files written
# by many programs over several decades.
PACKAGES="freedink-data wmaker-common wmaker-data gnustep-gui-common gnustep-back-common
lgeneral-data pachi-data ltris scorched3d-data barrage netpanzer-data gl-117-data mirrormagic-data
python3-skimage xplanet-images imagemagick-6-doc libtiff-doc xscreensaver-data-extra briquolo-data
lmarbles tecnoballz-data circuslinux-data tuxmath-data xmahjongg scratch gnome-backgrounds
crack-attack kraptor-data wing-data liquidwar-data xbill lincity-ng-data asc-data berusky-data
tuxpaint-data xgalaga freeciv-data opencity-data lbreakout2-data tuxpuck cheese-common gimp-data
spacezero kobodeluxe-data xboard gnubg-data sgt-puzzles blobby-data chromium-bsu-data nethack-x11
allegro4-doc octave-doc grass-doc scilab-doc povray-includes povray-examples blender-data
allegro5-doc lazarus-src-2.2 wx3.2-examples sdl-ball-data tuxtype-data python3-pygame fltk1.3-doc
gworkspace-common gorm.app projectcenter.app gnumail.app terminal.app textedit.app cynthiune.app
price.app agenda.app gridlock.app gomoku.app batmon.app zipper.app viewpdf.app gnustep-icons
pinball-data gnurobbo-data njam-data amphetamine-data holotz-castle-data bomberclone-data
jumpnbump-levels xblast-tnt-images powermanga-data lierolibre-data"

mkdir -p "$DIR/debs" "$DIR/files"
cd "$DIR/debs" || exit 1
for p in $PACKAGES; do
  ls "${p}"_*.deb >/dev/null 2>&1 || apt-get download -q "$p" >/dev/null 2>&1 || echo "realworld.sh: $p could not be downloaded" >&2
done
for deb in *.deb; do
  p=${deb%%_*}
  [ -d "$DIR/files/$p" ] && continue
  tmp=$(mktemp -d)
  dpkg-deb -x "$deb" "$tmp"
  (cd "$tmp" && find . -type f -iregex '.*\.\(bmp\|gif\|jpe?g\|pcx\|tga\|tiff?\)' -print0 |
    while IFS= read -r -d '' f; do
      mkdir -p "$DIR/files/$p/$(dirname "$f")"
      cp "$f" "$DIR/files/$p/$f"
    done)
  rm -rf "$tmp"
  mkdir -p "$DIR/files/$p"
done

cd "$DIR/files" || exit 1
find . -type f | sort | sed 's|^\./||' > "$DIR/list.txt"
split -n l/6 "$DIR/list.txt" "$DIR/part."
for part in "$DIR"/part.*; do
  "$CHECK" --reduce < "$part" > "$part.tsv" 2>/dev/null &
done
wait
cat "$DIR"/part.*.tsv | sort > "$DIR/results.tsv"
rm -f "$DIR"/part.*

# Summary. A file decodes as the reference does when every channel is equal; JPEG files within
# 40 dB (the IDCT and upsampling may differ); wider samples within one level; colour TIFF layouts
# that the kit holds in 8 bits within 40 dB of the reduction. Files that differ only where
# ImageMagick shows them partly transparent (it un-premultiplies those colours) are counted apart.
awk -F'\t' '
  BEGIN { split("BMP GIF JPEG PCX TGA TIFF", name, " ") }
  {
    t = name[$2 + 1]; files[t]++; total++
    if ($3 != 0 || $4 != 0) {
      code = $3 != 0 ? "info " $3 : "load " $4
      # The program takes the type of a file from the letters after the first dot of its name.
      last = tolower($1); sub(/.*\./, "", last)
      lastType = last ~ /^b/ ? 0 : last ~ /^g/ ? 1 : last ~ /^j/ ? 2 : last ~ /^p/ ? 3 : substr(last, 3, 1) == "a" ? 4 : 5
      format = ""
      if ($8 == 1) { cmd = "identify -format %m \"" $1 "[0]\" 2>/dev/null"; cmd | getline format; close(cmd) }
      if (lastType != $2) why = code ", named for another type by an earlier dot"
      else if (format != "" && format != t && !(t == "JPEG" && format == "JPEG") && !(t == "TGA" && format == "TGA")) why = code ", a " format " file under this name"
      else why = code (($8 == 1) ? ", ImageMagick reads it" : ", ImageMagick cannot read it either")
      refused[t]++; refusedAll++; reason[t ": " why]++
    } else if ($8 != 1) { kitOnly[t]++; kitOnlyAll++ }
    else if ($9 == "size") { differ[t]++; differAll++; print "differs (size): " $1 > "/dev/stderr" }
    else if ($9 == 0 || ($2 == 2 && $10 >= 40) || $9 <= 1 || ($2 == 5 && $7 == 8 && $10 >= 40)) { same[t]++; sameAll++ }
    else if ($13 != "-" && ($13 <= 1 || ($2 == 5 && $7 == 8 && $14 >= 30))) {
      alphaEdge[t]++; alphaEdgeAll++; print "differs where partly transparent: " $1 " max " $9 ", opaque max " $13 > "/dev/stderr"
    }
    else { differ[t]++; differAll++; print "differs: " $1 " max " $9 ", " $10 " dB" > "/dev/stderr" }
    if ($12 != "-") {
      split($12, r, "/"); if (r[2] != "-") { reductions++; if (r[1] + 0.5 < r[2]) { worse++; print "reduction below ImageMagick: " $1 " " $12 > "/dev/stderr" } }
    }
  }
  END {
    printf "%d files: %d decoded as ImageMagick does, %d the same where opaque (ImageMagick un-premultiplies the partly transparent edge), %d refused, %d differ, %d that ImageMagick cannot read but the kit does\n", total, sameAll, alphaEdgeAll, refusedAll, differAll, kitOnlyAll
    for (i = 1; i <= 6; i++) { t = name[i]; if (files[t]) printf "  %-4s %5d files: %5d as the reference, %3d same where opaque, %4d refused, %3d differ, %3d kit only\n", t, files[t], same[t], alphaEdge[t], refused[t], differ[t], kitOnly[t] }
    print "refusals:"
    for (k in reason) printf "  %5d  %s\n", reason[k], k
    printf "colour reductions compared: %d, more than 0.5 dB below ImageMagick: %d\n", reductions, worse
  }' "$DIR/results.tsv"
