#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in two builds:
# the test build (AddressSanitizer and UndefinedBehaviorSanitizer) and the
# optimised build with the compiler flags of scripts/run.sh's release build,
# which is what users run. Every test runs through CTest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" test
jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja -DQUILLANE_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

configure_and_build "$top/build/test" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DQUILLANE_SANITIZE=ON -DQUILLANE_WERROR=ON
configure_and_build "$top/build/release-tests" -DCMAKE_BUILD_TYPE=Release -DQUILLANE_WERROR=ON

# AddressSanitizer records where each block was allocated and freed, 30
# frames deep by default, at every allocation: 5 frames find the code that
# made or freed a block and take a tenth less time. What it detects is the
# same, and the faulty access itself is reported with its whole stack. An
# ASAN_OPTIONS of the caller's own is kept as it is.
export ASAN_OPTIONS=${ASAN_OPTIONS-malloc_context_size=5}
status=0
for dir in "$top/build/test" "$top/build/release-tests"; do
  echo "== Tests of $(basename "$dir")"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
done
exit $status
