#!/usr/bin/env bash
# The single-BDD engine (--algo bdd --parallel 2) on two generated shapes
# that grow one dimension at a time, beside an engine that stores each
# program-counter pair apart:
#   globals: N globals, main assigns each once (g_i := !g_{i+1}), at N and 4N
#            (default 250 and 1000), bdd beside splitglobalscmc;
#   chains:  K chained assignments over 100 globals
#            (g_{2j} := g_{2j+1} | g_{2j+2}, j taken modulo 50), K = 20 30 40
#            50, bdd beside hybdd.
# Prints seconds (user + system), elapsed seconds, peak memory and the growth
# of time and memory against the row before. Runs past LIMIT seconds (default
# 120) or past MEMORY KB of address space (default 4 GB) print "timeout" or
# "failed" and end that engine's rows.
# Usage: bench/bdd-growth-bench.sh [vorn binary] [globals|chains|all]
#        (N and the K list come from GLOBALS, default "250 1000", and CHAINS,
#        default "20 30 40 50")
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorn=${1:-$root/build/bin/vorn}
which=${2:-all}
limit=${LIMIT:-120}
memory=${MEMORY:-4000000}
read -r -a globalSizes <<< "${GLOBALS:-250 1000}"
read -r -a chainSizes <<< "${CHAINS:-20 30 40 50}"
export PATH="$(dirname "$vorn"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

globals() { # N
  awk -v n="$1" 'BEGIN {
    printf "decl g0"
    for (i = 1; i <= n; i++) printf ", g%d", i
    print ";"
    print "void main() begin"
    for (i = 0; i < n; i++) printf "  g%d := !g%d;\n", i, i + 1
    print "end"
  }'
}

chains() { # K
  awk -v k="$1" 'BEGIN {
    printf "decl g0"
    for (i = 1; i <= 100; i++) printf ", g%d", i
    print ";"
    print "void main() begin"
    for (i = 0; i < k; i++) { j = i % 50; printf "  g%d := g%d | g%d;\n", 2 * j, 2 * j + 1, 2 * j + 2 }
    print "end"
  }'
}

run() { # shape engine size...
  local shape=$1 engine=$2
  shift 2
  local previousTime='' previousMemory=''
  for n in "$@"; do
    "$shape" "$n" > "$work/p.bp"
    local status=0
    # shellcheck disable=SC2086
    (ulimit -v "$memory"; /usr/bin/time -f '%U %S %e %M' -o "$work/time" timeout "$limit" "$vorn" --no-stats \
      --quiet --algo $engine "$work/p.bp" > "$work/out" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
      local why=failed
      [ "$status" -eq 124 ] && why=timeout
      printf '%-8s %-30s %6s %9s\n' "$shape" "$engine" "$n" "$why"
      break
    fi
    local user system elapsed peak
    read -r user system elapsed peak < "$work/time"
    local seconds growthTime=- growthMemory=-
    seconds=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    if [ -n "$previousTime" ]; then
      growthTime=$(awk -v a="$seconds" -v b="$previousTime" 'BEGIN { printf "%.1f", a / (b + 0.005) }')
      growthMemory=$(awk -v a="$peak" -v b="$previousMemory" 'BEGIN { printf "%.1f", a / b }')
    fi
    printf '%-8s %-30s %6s %9s %9s %10s %7s %7s %s\n' "$shape" "$engine" "$n" "$seconds" "$elapsed" "$peak" \
      "$growthTime" "$growthMemory" "$(grep -o 'VERIFICATION [A-Z]*' "$work/out" || echo -)"
    previousTime=$seconds previousMemory=$peak
  done
}

printf '%-8s %-30s %6s %9s %9s %10s %7s %7s %s\n' shape engine size cpu-s elapsed peak-KB x-time x-mem verdict
if [ "$which" = globals ] || [ "$which" = all ]; then
  run globals "bdd --parallel 2" "${globalSizes[@]}"
  run globals "splitglobalscmc --parallel 2" "${globalSizes[@]}"
fi
if [ "$which" = chains ] || [ "$which" = all ]; then
  run chains "bdd --parallel 2" "${chainSizes[@]}"
  run chains "hybdd --parallel 2" "${chainSizes[@]}"
fi
