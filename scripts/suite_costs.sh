#!/usr/bin/env bash
# Runs every test of a built test tree with GoogleTest's XML reports and
# writes tests/suite_costs.txt: the seconds each suite took, and each test of
# two seconds or more. CTest starts its entries longest first by these
# figures (a fresh build has no timings of its own, and a long entry started
# last leaves the other cores idle at the end of the run). Suites missing
# from the file simply start after the measured ones; run this again after
# adding slow tests.
# Usage: scripts/suite_costs.sh [test build, default build/test]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
# One test process at a time: processes of one program started together
# would pick the same report name and overwrite each other's.
(cd "$build" && GTEST_OUTPUT="xml:$reports/" ctest --timeout 600 >/dev/null) ||
  echo "some tests failed; their timings are kept all the same" >&2
python3 - "$reports" >"$top/tests/suite_costs.txt" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
suites, tests = {}, {}
for path in glob.glob(sys.argv[1] + "/*.xml"):
    for case in ET.parse(path).getroot().iter("testcase"):
        suite = case.get("classname")
        if not suite or not case.get("name"):
            continue  # a failure outside any test
        seconds = float(case.get("time") or 0)
        suites[suite] = suites.get(suite, 0.0) + seconds
        tests[suite + "." + case.get("name")] = seconds
print("# Seconds per test suite (and per test of 2 s or more) in the sanitizer")
print("# build, written by scripts/suite_costs.sh; CTest starts the longest first.")
for name in sorted(suites):
    print(name, round(suites[name]))
for name in sorted(tests):
    if tests[name] >= 2:
        print(name, round(tests[name]))
PY
echo "wrote $top/tests/suite_costs.txt"
