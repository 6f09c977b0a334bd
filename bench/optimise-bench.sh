#!/usr/bin/env bash
# Speed of the control-flow optimisation: a generated function of 100,000
# statements must be optimised in under two seconds, and ten times the input
# may take at most fifteen times as long.
# Usage: bench/optimise-bench.sh [build-dir]   (default: build-bench, a Release build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
ninja -C "$build" -j3 optimise_bench > /dev/null

# Best of three runs: the machine may be shared.
run() {
  for attempt in 1 2 3; do
    VORN_BENCH_STATEMENTS=$1 "$build/bin/optimise_bench" optimize |
      sed -n 's/^optimize .*seconds=\([0-9.e+-]*\)$/\1/p'
  done | sort -g | head -n 1
}

small=$(run 100000)
large=$(run 1000000)
echo "100000 statements: ${small} s"
echo "1000000 statements: ${large} s"
awk -v s="$small" -v l="$large" 'BEGIN {
  ok = 1
  if (s >= 2.0) { print "FAIL: 100000 statements took " s " s (limit 2 s)"; ok = 0 }
  if (l > 15 * s) { print "FAIL: ten times the input took " l / s " times as long (limit 15)"; ok = 0 }
  if (ok) print "OK: ratio " l / s
  exit ok ? 0 : 1
}'
