#!/bin/bash
# Makes the Debian package of Velk: a build of the program alone (no tests, so neither googletest
# nor google benchmark is needed), with the image and terminal libraries linked as shared ones (so
# Depends names them and the system's updates reach the program), compiled with the flags that
# dpkg-buildflags gives with every hardening feature on, and reproducible: the package's times are
# SOURCE_DATE_EPOCH, by default the time of the checkout's last commit, so two builds of one commit
# give the same bytes. googletest and google benchmark are kept out of reach, so a package build
# that came to need them would fail here rather than on a packager's machine.
#   bash scripts/build-deb.sh [BUILD-FOLDER]     (default build-deb; prints the .deb's path)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
out=$(realpath -m "${1:-$top/build-deb}")
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || stat -c %Y "$top/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Run in the source folder: the file-prefix map that dpkg-buildflags adds is made from it, so no
# path of this machine ends up in the program.
eval "$(cd "$top" && dpkg-buildflags --export=sh)"
# The build folder's own paths are mapped too (headers are reached through its layer folders).
prefix_map="-ffile-prefix-map=$out=build"
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=Release -DVELK_STATIC_LIBS=OFF -DVELK_BUILD_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS $prefix_map" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS $prefix_map" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$out" -j"$(nproc 2>/dev/null || echo 2)" --target velk velk_man >/dev/null
rm -f "$out"/velk_*.deb
(cd "$out" && cpack -G DEB >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
ls "$out"/velk_*.deb
