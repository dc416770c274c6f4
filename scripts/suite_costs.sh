#!/usr/bin/env bash
# Runs every test of the built test trees with GoogleTest's XML reports and
# writes tests/suite_costs.txt: the seconds each suite took, and each test of
# two seconds or more. CTest starts its entries longest first by these
# figures (a fresh build has no timings of its own, and a long entry started
# last leaves the other cores idle at the end of the run). Suites missing
# from the file simply start after the measured ones; run this again after
# adding slow tests.
# A suite that only a later build has (the optimised build's allocation
# counts) takes its figure from that build, so that it too starts early.
# Usage: scripts/suite_costs.sh [test build ..., default build/test build/release-tests]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$top/build/test" "$top/build/release-tests"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
build_number=0
for build in "$@"; do
  build_number=$((build_number + 1))
  # One test process at a time: processes of one program started together
  # would pick the same report name and overwrite each other's.
  (cd "$build" && GTEST_OUTPUT="xml:$reports/$build_number/" ctest --timeout 600 >/dev/null) ||
    echo "some tests of $build failed; their timings are kept all the same" >&2
done
python3 - "$reports" "$build_number" >"$top/tests/suite_costs.txt" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
suites, tests = {}, {}
for build in range(1, int(sys.argv[2]) + 1):
    build_suites, build_tests = {}, {}
    for path in glob.glob(f"{sys.argv[1]}/{build}/*.xml"):
        for case in ET.parse(path).getroot().iter("testcase"):
            suite = case.get("classname")
            if not suite or not case.get("name"):
                continue  # a failure outside any test
            seconds = float(case.get("time") or 0)
            build_suites[suite] = build_suites.get(suite, 0.0) + seconds
            build_tests[suite + "." + case.get("name")] = seconds
    for suite, seconds in build_suites.items():
        suites.setdefault(suite, seconds)
    for test, seconds in build_tests.items():
        tests.setdefault(test, seconds)
print("# Seconds per test suite (and per test of 2 s or more) in the sanitizer")
print("# build (the optimised build's own suites in that build), written by")
print("# scripts/suite_costs.sh; CTest starts the longest first.")
for name in sorted(suites):
    print(name, round(suites[name]))
for name in sorted(tests):
    if tests[name] >= 2:
        print(name, round(tests[name]))
PY
echo "wrote $top/tests/suite_costs.txt"
