#!/bin/bash
# The concurrent SAT engine on generated threaded programs of growing size
# (threads, statements per thread, globals), once per --por mode. Prints one
# row per run: the size, the mode, the verdict, the wall time, the number of
# solver calls (SAT and QBF "Running" lines) and the peak memory.
# Usage: bench/concurrent-bench.sh [build-dir] [timeout-seconds]
#   (default: build-bench, optimised; 120 seconds per run)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
limit=${2:-120}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if ! ninja -C "$build" vorn >"$build/concurrent-bench-build.log" 2>&1; then
  cat "$build/concurrent-bench-build.log"
  exit 1
fi
export PATH="$build/bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Writes a program: `threads` workers started by main, each with `statements`
# statements over `globals` globals (assignments, atomic pairs, a branch), and
# an assertion in main that some interleaving may break.
generate() {
  local threads=$1 statements=$2 globals=$3 seed=$4 t s g
  RANDOM=$seed
  printf 'decl g0'
  for ((g = 1; g < globals; g++)); do printf ', g%d' "$g"; done
  printf ';\n'
  for ((t = 0; t < threads; t++)); do
    printf '\nvoid w%d()\nbegin\n  decl x;\n' "$t"
    for ((s = 0; s < statements; s++)); do
      local a=$((RANDOM % globals)) b=$((RANDOM % globals))
      case $((RANDOM % 4)) in
      0) printf '  g%d := !g%d;\n' "$a" "$b" ;;
      1) printf '  atomic_begin;\n  x := g%d;\n  g%d := x | g%d;\n  atomic_end;\n' "$a" "$b" "$a" ;;
      2) printf '  if g%d then\n    g%d := *;\n  fi\n' "$a" "$b" ;;
      3) printf '  x := g%d & x;\n' "$a" ;;
      esac
    done
    printf 'end\n'
  done
  printf '\nvoid main()\nbegin\n'
  for ((g = 0; g < globals; g++)); do printf '  g%d := F;\n' "$g"; done
  for ((t = 0; t < threads; t++)); do printf '  start_thread w%d();\n' "$t"; done
  printf '  assert(!(g0 & g%d));\nend\n' "$((globals - 1))"
}

printf '%-8s %-6s %-7s %-10s %-11s %10s %12s %10s\n' threads stmts globals por verdict seconds solver-calls peak-KiB
for size in "1 4 2" "2 4 2" "2 8 3" "3 4 3" "3 8 4" "4 6 4"; do
  read -r threads statements globals <<<"$size"
  program="$work/p_${threads}_${statements}_${globals}.bp"
  generate "$threads" "$statements" "$globals" 7 >"$program"
  for por in none ample per ample-per car car-ample; do
    out="$work/out"
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/mem" timeout "$limit" vorn --no-stats --max-threads 20 --por "$por" \
      "$program" >"$out" 2>&1
    rc=$?
    end=$(date +%s.%N)
    verdict=$(grep -oE 'VERIFICATION (SUCCESSFUL|FAILED)' "$out" | awk '{print $2}')
    [ $rc = 124 ] && verdict=timeout
    [ -z "$verdict" ] && verdict="rc=$rc"
    calls=$(grep -c '^Running ' "$out")
    printf '%-8s %-6s %-7s %-10s %-11s %10.2f %12s %10s\n' "$threads" "$statements" "$globals" "$por" "$verdict" \
      "$(echo "$end - $start" | bc)" "$calls" "$(tail -1 "$work/mem")"
  done
done
