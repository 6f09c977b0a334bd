#!/bin/bash
# Summarisation engine benchmark.
#   bench/summarisation-bench.sh [build-dir] [programs]
# 1. Runs vorn (default options) on generated sequential programs of growing
#    size and reports per program: verdict, wall time, SAT and QBF solver calls
#    and peak memory (from /usr/bin/time).
# 2. With AGREEMENT=N in the environment, also compares the engine's verdicts
#    with the reference checker on N generated programs (all option variants
#    of the agreement test), e.g. AGREEMENT=2000. AGREEMENT_JUMPS=10 adds gotos
#    and early returns to those programs; AGREEMENT_LARGE=1 makes them larger.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
count=${2:-10}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" vorn summarisation_bench test_sat_sequential >/dev/null
export PATH="$build/bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
VORN_BENCH_PROGRAMS="$work" VORN_BENCH_COUNT="$count" "$build/bin/summarisation_bench" >/dev/null
printf '%-10s %6s %6s %-12s %9s %9s %9s %10s\n' program lines funcs verdict seconds sat_calls qbf_calls peak_kb
for program in "$work"/*.bp; do
  name=$(basename "$program" .bp)
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/$name.mem" vorn --no-stats "$program" >"$work/$name.out" 2>&1 || true
  end=$(date +%s.%N)
  verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/$name.out" | head -1 | cut -d' ' -f2)
  sat=$(grep -c '^Running MiniSAT' "$work/$name.out" || true)
  qbf=$(grep '^Running ' "$work/$name.out" | grep -vc 'MiniSAT' || true)
  printf '%-10s %6s %6s %-12s %9.3f %9s %9s %10s\n' "$name" "$(wc -l <"$program")" \
    "$(grep -c '^\(void\|bool\)' "$program")" "${verdict:-ERROR}" "$(echo "$end - $start" | bc)" "$sat" "$qbf" \
    "$(tail -1 "$work/$name.mem")"
done
if [ -n "${AGREEMENT:-}" ]; then
  echo "agreement with the reference checker on $AGREEMENT generated programs:"
  [ -n "${AGREEMENT_JUMPS:-}" ] && export VORN_AGREEMENT_JUMPS=$AGREEMENT_JUMPS
  [ -n "${AGREEMENT_LARGE:-}" ] && export VORN_AGREEMENT_LARGE=1
  VORN_AGREEMENT_FIRST_SEED=${AGREEMENT_FIRST_SEED:-1} VORN_AGREEMENT_PROGRAMS="$AGREEMENT" \
    "$build/bin/test_sat_sequential" --gtest_filter='SummarisationAgreement.*' | tail -3
fi
