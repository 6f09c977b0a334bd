#!/bin/bash
# Threads started in a loop at one label, all alike, from a starter that
# changes the local they read: under --assume-guarantee the violation of the
# environment is confirmed by a search with every thread created, which ends
# at the thread bound; without it the plain engine ends there too.
# Interchangeable threads must not cost their orders: prints per
# --max-threads the seconds of both runs and the growth over the bound below,
# then the seconds of --assume-guarantee on the programs that start threads
# in a loop from a starter that never changes the locals they read (a
# verdict without confirming).
# Usage: bench/ag-threads-bench.sh [build-dir] [timeout-seconds]
#   (default: build-bench, optimised; 120 seconds per run)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
limit=${2:-120}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if ! ninja -C "$build" vorn sKizzo QuBE >"$build/ag-threads-bench-build.log" 2>&1; then
  cat "$build/ag-threads-bench-build.log"
  exit 1
fi
export PATH="$build/bin:$PATH"
programs=$root/tests/programs
program=$programs/conc_assume_guarantee_alike_assigned.bp

# Seconds of one run, or "timeout".
seconds() {
  local start end rc
  start=$(date +%s.%N)
  timeout "$limit" vorn --quiet --no-stats "$@" >/dev/null 2>&1
  rc=$?
  end=$(date +%s.%N)
  if [ $rc = 124 ]; then echo timeout; else echo "$end - $start" | bc; fi
}

ratio() {
  if [[ $1 =~ ^[0-9.]+$ && $2 =~ ^[0-9.]+$ ]] && [ "$(echo "$2 > 0" | bc)" = 1 ]; then
    printf '%.2f' "$(echo "$1 / $2" | bc -l)"
  else
    echo -
  fi
}

printf '%-12s %12s %8s %12s %8s\n' max-threads ag-seconds growth plain-seconds growth
previousAg='' previousPlain=''
for threads in 6 7 8 9 10; do
  ag=$(seconds --assume-guarantee --max-threads "$threads" "$program")
  plain=$(seconds --max-threads "$threads" "$program")
  printf '%-12s %12s %8s %12s %8s\n' "$threads" "$ag" "$(ratio "$ag" "$previousAg")" "$plain" \
    "$(ratio "$plain" "$previousPlain")"
  previousAg=$ag previousPlain=$plain
done

printf '\n%-40s %8s %8s\n' program default qelim
for name in conc_assume_guarantee_interchangeable counter_km_start_copies_locals; do
  printf '%-40s %8s %8s\n' "$name" "$(seconds --assume-guarantee "$programs/$name.bp")" \
    "$(seconds --assume-guarantee --qbf-solver qelim "$programs/$name.bp")"
done
