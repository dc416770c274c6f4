#!/usr/bin/env bash
# Measures what CI pays for: the README's test command on a fresh clone of
# this checkout's HEAD, on 2 cores, with ccache disabled (a fresh CI machine
# starts with an empty cache). Prints the wall time, the CPU time (user + sys)
# and the load average before and after, since a busy machine stretches the
# wall time. The figure is kept in docs/build.md, earlier ones in
# docs/history/build.md. Usage: scripts/measure_build.sh [cores, default 0,1]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q -b "$(git -C "$top" rev-parse --abbrev-ref HEAD)" "$top" "$work/clone"
# The fetched test fonts are not in git; a fresh machine fetches them too.
[ -d "$top/.cache" ] && cp -r "$top/.cache" "$work/clone/"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s)
status=0
CCACHE_DISABLE=1 /usr/bin/time -f "cpu: %U s user + %S s sys" taskset -c "$cores" \
  "$work/clone/scripts/test.sh" >"$work/log" 2>&1 || status=$?
end=$(date +%s)
tail -n 5 "$work/log"
grep '^cpu:' "$work/log" || true
echo "wall: $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s on cores $cores (exit $status)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
