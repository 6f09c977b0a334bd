#!/bin/bash
# Liveness and access-set analysis on a generated program of 100,000
# statements and 200 variables (loops, branches, calls, atomic sections).
# The analysis should finish in under two seconds in an optimised build.
# Usage: bench/analysis-bench.sh [build-dir]   (default: build-bench, optimised)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if ! ninja -C "$build" analysis_bench >"$build/analysis-bench-build.log" 2>&1; then
  cat "$build/analysis-bench-build.log"
  exit 1
fi
line=$("$build/bin/analysis_bench" | grep -E '^statements=')
echo "$line"
seconds=${line##*seconds=}
if awk -v s="$seconds" 'BEGIN { exit !(s < 2.0) }'; then
  echo "ok: under 2 seconds"
else
  echo "SLOW: 2 seconds or more"
  exit 1
fi
