#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts Quillane.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" build
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLANE_TESTS=OFF >/dev/null
cmake --build "$top/build/release"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Quillane needs a graphical session (X11 or Wayland); the release build is ready at build/release/src/quillane."
  exit 1
fi
exec "$top/build/release/src/quillane" "$@"
