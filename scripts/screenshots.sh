#!/bin/sh
# Screenshots of the main window's three steps, the options dialog, the
# template editor, the about box and the generation dialog at scale 1 and 2,
# made on a real X display (Xvfb) for a person to look at, and of the
# README's walk-through: a "Basic Character Set" page written by the tests'
# page generator in place of a scan, loaded, generated, adjusted, kerned,
# saved and installed in a sandbox. They are written to $1, by default
# /tmp/quillane-shots/scale1 and .../scale2, with the page and the fonts of
# the walk-through; the walk-through's pictures of scale 1 are then copied,
# optimised, into docs/images/ for the README.
# Usage: scripts/screenshots.sh [folder] [build folder, default build/test]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/quillane-shots}
build=${2:-build/test}
tests="$build/tests/app_tests"
[ -x "$tests" ] || tests=$(find "$build" -name app_tests -type f -perm -u+x | head -n 1)
if ! command -v optipng >/dev/null || ! command -v xvfb-run >/dev/null; then "$top/scripts/deps.sh" screenshots; fi
# Scale 1 on a 1366 x 768 screen, scale 2 on a 1600 x 1000 one: the
# smallest screens the windows must fit.
for scale in 1 2; do
  if [ "$scale" = 1 ]; then screen=1366x768x24; else screen=1600x1000x24; fi
  mkdir -p "$out/scale$scale"
  # The X libraries keep allocations for the process's life: no leak report
  # from a sanitizer build.
  ASAN_OPTIONS=detect_leaks=0 QUILLANE_SHOTS_DIR="$out/scale$scale" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
    xvfb-run -a -s "-screen 0 $screen" \
    "$tests" --gtest_also_run_disabled_tests --gtest_filter=Screenshots.DISABLED_TheWindowsAPersonSees
done
mkdir -p "$top/docs/images"
for shot in "$out"/scale1/walk_*.png; do
  # Written anew (optipng keeps a backup of a file it overwrites).
  rm -f "$top/docs/images/$(basename "$shot")"
  optipng -quiet -o2 -strip all -out "$top/docs/images/$(basename "$shot")" "$shot"
done
echo "Screenshots in $out; the README's pictures in docs/images"
