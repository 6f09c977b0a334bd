#!/usr/bin/env bash
# The N-thread families of bench/thread-families.sh (safe variants, run with
# --init-zero and --parallel N) through the BDD engines bdd and hybdd: user
# seconds and peak memory per N, then per family and engine the largest N
# that finished within LIMIT seconds (default 60). An engine stops growing N
# at its first timeout. Give two binaries to compare a base build with this
# one. Seconds are user time, so a loaded machine inflates them less.
# Usage: bench/thread-families-bench.sh [vorn...]
#        (default: build/bin/vorn; N = 2 .. MAXN, MAXN default 6; ENGINES
#        lists the engines to run, default "bdd hybdd"; FAMILIES the
#        families, default all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binaries=("$@")
[ ${#binaries[@]} -eq 0 ] && binaries=("$root/build/bin/vorn")
limit=${LIMIT:-60}
maxN=${MAXN:-6}
read -r -a engines <<< "${ENGINES:-bdd hybdd}"
read -r -a families <<< "${FAMILIES:-mutex ticket prodcons barrier}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-30s %-9s %-6s %2s %9s %10s %s\n' binary family engine N seconds peak_kb verdict
summary=()
for vorn in "${binaries[@]}"; do
  for family in "${families[@]}"; do
    for engine in "${engines[@]}"; do
      largest=-
      for ((n = 2; n <= maxN; n++)); do
        "$root/bench/thread-families.sh" "$family" "$n" > "$work/p.bp"
        status=0
        /usr/bin/time -f '%U %M' -o "$work/time" timeout "$limit" "$vorn" --no-stats --init-zero \
          --algo "$engine" --parallel "$n" "$work/p.bp" > "$work/out" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then
          read -r seconds peak < "$work/time"
          verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out" || echo none)
          printf '%-30s %-9s %-6s %2d %9.2f %10d %s\n' "$(basename "$(dirname "$(dirname "$vorn")")")/$(basename "$vorn")" \
            "$family" "$engine" "$n" "$seconds" "$peak" "$verdict"
          largest=$n
        else
          printf '%-30s %-9s %-6s %2d %9s\n' "$(basename "$(dirname "$(dirname "$vorn")")")/$(basename "$vorn")" \
            "$family" "$engine" "$n" "$([ "$status" -eq 124 ] && echo timeout || echo "exit $status")"
          break
        fi
      done
      summary+=("$(printf '%-30s %-9s %-6s largest N in %ss: %s' "$vorn" "$family" "$engine" "$limit" "$largest")")
    done
  done
done
printf '%s\n' "${summary[@]}"
