#!/bin/sh
# Screenshots of the main window's three steps, the options dialog, the
# template editor and the generation dialog at scale 1 and 2, made on a real
# X display (Xvfb) for a person to look at. They are written outside the
# repository: to $1, by default /tmp/quillane-shots/scale1 and .../scale2.
# Usage: scripts/screenshots.sh [folder] [build folder, default build/test]
set -eu
out=${1:-/tmp/quillane-shots}
build=${2:-build/test}
tests="$build/tests/app_tests"
[ -x "$tests" ] || tests=$(find "$build" -name app_tests -type f -perm -u+x | head -n 1)
for scale in 1 2; do
  mkdir -p "$out/scale$scale"
  # The X libraries keep allocations for the process's life: no leak report
  # from a sanitizer build.
  ASAN_OPTIONS=detect_leaks=0 QUILLANE_SHOTS_DIR="$out/scale$scale" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
    xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$tests" --gtest_also_run_disabled_tests --gtest_filter=Screenshots.DISABLED_TheWindowsAPersonSees
done
echo "Screenshots in $out"
