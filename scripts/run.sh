#!/bin/bash
# Builds Velk (installing what the build needs on first use) and opens its interactive screen in the
# demo folder of pictures that the project makes itself. Arguments are passed on to velk.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/.ci/run" --deps-only
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
demo="$top/build/demo"
if [ -x "$top/build/velkdemo" ] && [ ! -f "$demo/.made" ]; then
  "$top/build/velkdemo" "$demo" "$top/build" && touch "$demo/.made"
fi
mkdir -p "$demo"
cd "$demo"
exec "$top/build/velk" "$@"
