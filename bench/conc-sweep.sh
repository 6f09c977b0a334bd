#!/bin/bash
# The concurrent SAT engine on the agreement tests' generated threaded
# programs, every --por mode with and without --assume-guarantee, each run
# under a time limit, against the reference checker's verdicts. Prints the
# runs over the limit, the disagreements, and per mode the slowest runs.
# Usage: bench/conc-sweep.sh [build-dir] [first-seed] [count] [jumps 0|1]
#          [spawning 0|1] [seconds] [jobs] [qbf-solver]
#   (defaults: build-bench, 1, 200, 1, 0, 10 seconds, 3 jobs, qelim; the
#   solver "default" keeps the default chain)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
first=${2:-1}
count=${3:-200}
jumps=${4:-1}
spawning=${5:-0}
limit=${6:-10}
jobs=${7:-3}
solver=${8:-qelim}
maxThreads=4
# A folder with bin/vorn and bin/conc_programs but no build files is used as
# it is (to compare builds).
if [ -f "$build/build.ninja" ] || [ ! -x "$build/bin/vorn" ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  if ! ninja -C "$build" vorn sKizzo QuBE conc_programs >"$build/conc-sweep-build.log" 2>&1; then
    cat "$build/conc-sweep-build.log"
    exit 1
  fi
fi
export PATH="$build/bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

conc_programs "$work" "$first" "$count" "$jumps" "$spawning" "$maxThreads" >"$work/reference"

# One run: program, reference verdict, mode words; prints
# "<program> <mode> <reference> <outcome> <seconds>".
run() {
  local program=$1 reference=$2 mode=$3 outcome
  local -a words
  read -r -a words <<<"${mode//_/ }"
  words+=(--algo concsat)
  [ "$solver" != default ] && words+=(--qbf-solver "$solver")
  local start end
  start=$(date +%s.%N)
  timeout "$limit" vorn --quiet --no-stats --max-threads "$maxThreads" "${words[@]}" "$program" >"$program.$mode.out" 2>&1
  local rc=$?
  end=$(date +%s.%N)
  outcome=$(grep -oE 'VERIFICATION (SUCCESSFUL|FAILED)' "$program.$mode.out" | awk '{print $2}')
  [ $rc = 124 ] && outcome=TIMEOUT
  grep -q 'Thread max is reached' "$program.$mode.out" && outcome=THREADMAX
  [ -z "$outcome" ] && outcome="rc=$rc"
  rm -f "$program.$mode.out"
  printf '%s %s %s %s %.2f\n' "$(basename "$program")" "$mode" "$reference" "$outcome" "$(echo "$end - $start" | bc)"
}
export -f run
export limit maxThreads solver

modes="--por_none --por_ample --por_per --por_ample-per --por_car --por_car-ample"
modes+=" --assume-guarantee_--por_none --assume-guarantee_--por_ample --assume-guarantee_--por_per"
modes+=" --assume-guarantee_--por_ample-per"
while read -r program reference explored seconds; do
  for mode in $modes; do
    echo "$program $reference $mode"
  done
done <"$work/reference" | xargs -P "$jobs" -n 3 bash -c 'run "$@"' _ >"$work/runs"

echo "programs: $(wc -l <"$work/reference"), runs: $(wc -l <"$work/runs"), limit ${limit}s"
echo "reference: $(awk '{print $2}' "$work/reference" | sort | uniq -c | tr '\n' ' ')"
echo "slowest reference runs:"
sort -k4 -n -r "$work/reference" | head -3 | sed 's/^/  /'
echo "runs over the limit:"
awk '$4 == "TIMEOUT"' "$work/runs" | sort | sed 's/^/  /'
# A thread-bound error is no verdict, not a wrong one; the reference's
# bound-hit programs are not judged.
echo "disagreements:"
awk '$3 != "BOUND" && $4 != "TIMEOUT" && $4 != "THREADMAX" && $3 != $4' "$work/runs" | sort | sed 's/^/  /'
echo "outcomes per mode:"
awk '{n[$2" "$4]++} END {for (k in n) print "  " k, n[k]}' "$work/runs" | sort
echo "slowest runs:"
sort -k5 -n -r "$work/runs" | head -10 | sed 's/^/  /'
