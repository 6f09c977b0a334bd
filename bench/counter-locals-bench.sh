#!/usr/bin/env bash
# Unbounded runs with thread-local variables (--algo splitglobalscmc
# --parallel 0): generated programs whose slots split by local valuations,
# so covering checks compare many states. Prints per program: verdict, user
# seconds, peak memory (KiB) and the reached size of the last step line.
# Usage: bench/counter-locals-bench.sh [vorn binary]
set -eu
vorn=${1:-build/bin/vorn}
dir=$(dirname "$0")/counter-locals
printf '%-22s %-11s %8s %10s %8s\n' program verdict user peakKiB reached
for program in "$dir"/*.bp; do
  out=$(mktemp)
  /usr/bin/time -f '%U %M' -o "$out.time" "$vorn" --algo splitglobalscmc --parallel 0 --no-stats --quiet "$program" >"$out"
  verdict=$(grep -o 'VERIFICATION [A-Z]*' "$out" | cut -d' ' -f2)
  reached=$(grep '^Step' "$out" | tail -n 1 | sed 's/.*reached size = \([0-9]*\).*/\1/')
  read -r user peak <"$out.time"
  printf '%-22s %-11s %8s %10s %8s\n' "$(basename "$program" .bp)" "$verdict" "$user" "$peak" "$reached"
  rm -f "$out" "$out.time"
done
