#!/usr/bin/env bash
# Engines on long straight-line programs: K statements over two globals and
# one local (assignments only, one assertion that holds), run by each engine.
# Reports seconds and peak memory per K and the time growth per doubling of K,
# so that a step costing time in proportion to the whole program shows up.
# One thread for the sequential engines and bdd/tm/hybdd; splitglobalscmc
# runs two threads, and hybdd runs again with two (K^2 program-counter pairs,
# which shows what each stored state costs). Runs past LIMIT seconds (default 120) print "timeout".
# Usage: bench/long-program-bench.sh [vorn binary] [K...]
#        (default: build/bin/vorn, K = 500 1000 2000 4000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorn=${1:-$root/build/bin/vorn}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(500 1000 2000 4000)
limit=${LIMIT:-120}
export PATH="$(dirname "$vorn"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

program() { # K
  awk -v n="$1" 'BEGIN {
    print "decl g, h;"
    print "void main() begin"
    print "  decl l;"
    for (i = 0; i < n; i++) {
      if (i % 3 == 0) print "  g := g = h;"
      else if (i % 3 == 1) print "  l := g;"
      else print "  h := l | g;"
    }
    print "  assert(g | !g);"
    print "end"
  }'
}

printf '%-22s %6s %9s %10s %7s\n' engine K seconds peak_kb growth
for engine in "sumqbf" "ind" "bdd" "hybdd" "tm" "splitglobalscmc --parallel 2" "hybdd --parallel 2"; do
  previous=""
  for k in "${sizes[@]}"; do
    program "$k" > "$work/p.bp"
    # shellcheck disable=SC2086
    if /usr/bin/time -f '%e %M' -o "$work/time" timeout "$limit" "$vorn" --no-stats --quiet --algo $engine \
      "$work/p.bp" > /dev/null 2>&1; then
      read -r seconds peak < "$work/time"
      growth=-
      [ -n "$previous" ] && growth=$(printf '%.1f' "$(echo "$seconds / ($previous + 0.005)" | bc -l)")
      printf '%-22s %6d %9.2f %10d %7s\n' "$engine" "$k" "$seconds" "$peak" "$growth"
      previous=$seconds
    else
      printf '%-22s %6d %9s\n' "$engine" "$k" timeout
      break
    fi
  done
done
