#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test through CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" test
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DQUILLANE_SANITIZE=ON -DQUILLANE_TESTS=ON >/dev/null
cmake --build "$top/build/test" -j "$jobs"
cd "$top/build/test"
ctest --output-on-failure -j "$jobs" --timeout 600
