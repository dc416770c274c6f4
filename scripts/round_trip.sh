#!/usr/bin/env bash
# The export round trip on every font file the test dependencies install
# (DejaVu, Liberation, FreeFont, Amiri, Humor Sans, Inter, Noto core), not
# only CI's sample: import, export as .ttf, .otf, .woff and .woff2, and the
# outside readers' checks (tests/tools/round_trip_check.py, FreeType).
# Uses the release test build; prints the figures at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release-tests}
cmake --build "$build" --target files_tests
QUILLANE_ROUND_TRIP_ALL=1 "$build/tests/files_tests" --gtest_filter='*ExportRoundTrip.*'
