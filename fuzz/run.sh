#!/usr/bin/env bash
# Builds one fuzz target and its seeds (clang with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, in build/fuzz) and runs it.
# Usage: fuzz/run.sh <name> [seconds] [libFuzzer options...]
#   <name>: the target without "fuzz_" (image, glyf, name_table, ...);
#   seconds: how long to run, 60 unless given.
# New inputs go to build/fuzz/fuzz/corpus/<name>, crashing, hanging or
# memory-hungry inputs to fuzz/findings/<name>/; fuzz/findings_fixed/<name>
# is read as one more corpus folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?"usage: fuzz/run.sh <name> [seconds] [libFuzzer options...]"}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh needs clang and libFuzzer (Debian: clang libclang-rt-14-dev)" >&2
  exit 1
fi
build=$top/build/fuzz
# Configured once (the build's time stamp would otherwise rebuild the
# libraries every run); the build step configures again when a CMake file changes.
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLANE_FUZZ=ON -DQUILLANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$name" fuzz_seeds
corpus=$build/fuzz/corpus/$name
findings=$top/fuzz/findings/$name/
mkdir -p "$corpus" "$findings"
# The inputs of past findings are read too (after the corpus, which alone
# takes the new inputs), so that a run sees whether they stay mended.
fixed=()
if [ -d "$top/fuzz/findings_fixed/$name" ]; then fixed=("$top/fuzz/findings_fixed/$name"); fi
exec "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
  -artifact_prefix="$findings" "$@" "$corpus" "$build/fuzz/seeds/$name" "${fixed[@]}"
