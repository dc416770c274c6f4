#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts Quillane.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" build
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILLANE_TESTS=OFF >/dev/null
cmake --build "$top/build/release"
exec "$top/build/release/src/quillane" "$@"
