#!/usr/bin/env bash
# Karp-Miller counter engine with many initial threads: the 12-statement
# lock program under --algo splitglobalscmc --karp-miller --parallel N.
# Prints per N: verdict, user seconds and peak memory (KiB) of each binary
# given, and the last step number (the same for every binary).
# Usage: bench/km-threads-bench.sh [vorn binary] [baseline vorn binary]
# (COUNTS="8 16 32 64" picks the thread counts; SECONDS_LIMIT bounds a run,
# 120 by default, and a run stopped by it shows "timeout")
set -eu
default_limit=120
# shellcheck source=km-lib.sh
source "$(dirname "$0")/km-lib.sh" "$@"

cat > "$work/lock.bp" <<'BP'
decl lock, crit;
void main()
begin
  decl mine;
  atomic_begin;
  assume(!lock);
  lock := T;
  atomic_end;
  assert(!crit);
  crit := T;
  crit := F;
  lock := F;
end
BP

run() { # binary threads -> "verdict seconds memory steps"
  km_run "$1" "$work/lock.bp" "$2"
}

if [ -n "$baseline" ]; then
  printf "%4s %-11s %8s %10s %8s %10s %6s\n" N verdict user peakKiB baseUser basePeakKiB steps
else
  printf "%4s %-11s %8s %10s %6s\n" N verdict user peakKiB steps
fi
for n in ${COUNTS:-8 16 24 32 48 64}; do
  read -r verdict seconds memory steps < <(run "$vorn" "$n")
  if [ -n "$baseline" ]; then
    read -r _ baseSeconds baseMemory _ < <(run "$baseline" "$n")
    printf "%4s %-11s %8s %10s %8s %10s %6s\n" "$n" "$verdict" "$seconds" "$memory" "$baseSeconds" "$baseMemory" "$steps"
  else
    printf "%4s %-11s %8s %10s %6s\n" "$n" "$verdict" "$seconds" "$memory" "$steps"
  fi
done
