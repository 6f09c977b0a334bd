#!/bin/bash
# SAT encoding benchmark: Tseitin encoding time for formula graphs of growing
# size (the ns_per_node column should stay flat: linear time) and the rate of
# small expression checks, each on a fresh MiniSat instance.
# Usage: bench/sat-bench.sh [build-dir]   (default: build-bench, optimised)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" sat_bench >/dev/null
"$build/bin/sat_bench"
