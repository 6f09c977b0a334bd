#!/bin/bash
# Compares the built-in QBF solver (qelim) with DepQBF on generated fully
# quantified instances: answers must be identical, with no crash or hang.
# Then times both programs on a fixed set of instances of the sizes the engines
# produce and reports qelim's peak counted memory.
# Usage: bench/qelim-vs-depqbf.sh [count] [build-dir]
#   count      instances compared (default 10000, spread over four size groups)
#   build-dir  default build-bench (optimised); created when missing
# Extra settings are compared with QELIM_SETTINGS="NAME=VALUE ..." (one set).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-10000}
build=${2:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 2
fi
ninja -C "$build" qelim test_qbf >/dev/null || exit 2
command -v depqbf >/dev/null || { echo "depqbf not found"; exit 2; }
qelim=$build/bin/qelim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for setting in ${QELIM_SETTINGS:-}; do export "$setting"; done

generate() { # dir count seed maxvars
  mkdir -p "$1"
  VORN_QBF_GEN_DIR=$1 VORN_QBF_GEN_COUNT=$2 VORN_QBF_GEN_SEED=$3 VORN_QBF_GEN_MAXVARS=$4 \
    "$build/bin/test_qbf" --gtest_filter=QbfBenchTools.WriteInstances >/dev/null || exit 2
}

# Correctness: four groups of growing size, different seeds.
quarter=$(( (count + 3) / 4 ))
compared=0 mismatches=0 failures=0 hangs=0 true_answers=0
group=0
for maxvars in 8 20 60 200; do
  group=$((group + 1))
  dir=$work/c$group
  generate "$dir" "$quarter" $((group * 1000003)) "$maxvars"
  for f in "$dir"/*.qdimacs; do
    [ "$compared" -ge "$count" ] && break
    expected=$(timeout 60 depqbf "$f" >/dev/null 2>&1; echo $?)
    got=$(timeout 60 "$qelim" -n "$f" >/dev/null 2>&1; echo $?)
    compared=$((compared + 1))
    if [ "$expected" != 10 ] && [ "$expected" != 20 ]; then
      continue # depqbf gave no answer: nothing to compare
    fi
    [ "$expected" = 10 ] && true_answers=$((true_answers + 1))
    if [ "$got" = 124 ]; then
      hangs=$((hangs + 1)); echo "HANG $f"; cat "$f"
    elif [ "$got" != 10 ] && [ "$got" != 20 ]; then
      failures=$((failures + 1)); echo "FAILURE (exit $got) $f"
    elif [ "$got" != "$expected" ]; then
      mismatches=$((mismatches + 1)); echo "MISMATCH qelim $got depqbf $expected"; cat "$f"
    fi
  done
done
echo "compared $compared instances ($true_answers true): $mismatches mismatches, $failures failures, $hangs hangs"

# Timing: a fixed set of 400 instances with up to 300 variables, as whole
# program runs (start-up included; wall and user+system CPU seconds) and inside
# one process through both libraries (CPU seconds of the solving alone).
timing=$work/timing
generate "$timing" 400 424242 300
ls "$timing"/*.qdimacs > "$work/list"
time_of() { # program...
  local TIMEFORMAT='%R %U %S'
  { time while read -r f; do timeout 60 "$@" "$f" >/dev/null 2>&1; done < "$work/list"; } 2>&1 |
    awk '{ printf "wall %.2f s, cpu %.2f s", $1, $2 + $3 }'
}
echo "programs on 400 fixed instances: qelim $(time_of "$qelim" -n); depqbf $(time_of depqbf)"
VORN_QBF_BENCH_LIST=$work/list "$build/bin/test_qbf" --gtest_filter='QbfBenchTools.*' |
  grep -E 'counted memory|in-process|Failure'
[ "$mismatches" = 0 ] && [ "$failures" = 0 ] && [ "$hangs" = 0 ]
