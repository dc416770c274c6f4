#!/usr/bin/env bash
# The export round trip on every font file the test dependencies install
# (DejaVu, Liberation, FreeFont, Amiri, Humor Sans, Inter, Noto core, Linux
# Libertine and Biolinum, and Source Sans 3 from .cache) and the damaged
# fonts of CI's sample, not only that sample: import, export as .ttf, .otf,
# .woff and .woff2 (variable TrueType for fonts with axes), and the outside
# readers' checks (tests/tools/round_trip_check.py: the sanitizer,
# fontTools, lsb equal to xMin, tables kept as bytes, vertical metrics,
# hb-shape of a sample, of what the layout tables define, in every language
# system and with every feature off by default, outlines, at the axis ends,
# named instances, intermediate peaks and midway places too; fontconfig's
# faces and instances; FreeType's metrics, hinted bitmaps and advances;
# every table field by field, each accepted difference argued in
# tests/tools/round_trip_allowed.py).
# With QUILLANE_ROUND_TRIP_ALL=1 the checker takes everything where CI takes
# samples: every mark on each base and ligature component, everything a
# feature or language system works on, every glyph hinted and every glyph
# at every place of a font with axes.
# The legal fonts' calibration (Font/LegalFontCalibration) runs beside it on
# its whole set: the 24 MB kept tables, GNU Unifont (fonts-unifont) and every
# face of the CJK collections (fonts-noto-cjk, fonts-wqy-zenhei,
# fonts-arphic-uming), where those packages are installed.
# Each font is a test of its own; CTest runs JOBS of them at a time (2
# unless set), and runs a test that timed out once more (the largest fonts
# come near their 300 s on a loaded machine; a hang times out twice). Uses
# the release test build; CTest prints the figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release-tests}
cmake --build "$build" --target files_tests
QUILLANE_ROUND_TRIP_ALL=1 ctest --test-dir "$build" -R 'ExportRoundTrip|LegalFontCalibration' -j "${JOBS:-2}" \
  --repeat after-timeout:2 --output-on-failure
