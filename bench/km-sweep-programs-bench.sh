#!/usr/bin/env bash
# Karp-Miller counter engine on the explicit counter sweep's slowest
# programs (50311 and 50370, each with the sweep's options) from 1 to 3
# initial threads. Prints per program and thread count: verdict, user
# seconds and peak memory (KiB) of each binary given.
# Usage: bench/km-sweep-programs-bench.sh [vorn binary] [baseline vorn binary]
# (SECONDS_LIMIT bounds a run, 60 by default; a run stopped by it shows
# "timeout")
set -eu
default_limit=60
# shellcheck source=km-lib.sh
source "$(dirname "$0")/km-lib.sh" "$@"

cat > "$work/50311.bp" <<'BP'
decl g0;

void main()
begin
  decl x0, x1;
  L0: assert(((x0 & x1) | x0));
  L1: start_thread goto L4;
  L2: assert(g0);
  L3: while (g0 != g0) do
    L4: x0 := x0;
    L5: while x1 do
      L6: x0 := ((x1 & x1) != (x1 != x1));
      L7: assert(g0);
    od
  od
  L8: while * do
    L9: atomic_begin;
    L10: x0 := *;
    L11: x1 := ((x1 & g0) = F);
    L12: atomic_end;
    L13: start_thread goto L2;
  od
  L14: return;
end
BP
cat > "$work/50370.bp" <<'BP'
decl g0, g1;

void main()
begin
  decl x0;
  L0: start_thread goto L13;
  L1: atomic_begin;
  L2: g1 := g0;
  L3: atomic_end;
  L4: skip;
  L5: if (g0 | F) then
    L6: if g0 then
      L7: skip;
      L8: assume(T);
    fi
    L9: atomic_begin;
    L10: g0 := *;
    L11: g1 := g0;
    L12: atomic_end;
    L13: if x0 then
      L14: skip;
      L15: g1 := ((F != g0) != (x0 | g0));
    else
      L16: g1 := *;
    fi
  else
    L17: g0 := g1;
    L18: assert((g0 = (g1 != g0)));
    L19: g1 := g1;
  fi
  L20: if g1 then
    L21: goto L27;
    L22: goto L24, L15;
  else
    L23: start_thread goto L1;
  fi
  L24: if !(F) then
    L25: x0 := *;
    L26: skip;
  else
    L27: assert(g0);
  fi
  L28: return;
end
BP

options_50311=(--por ample-per --unoptimize --disable-alive)
options_50370=(--por ample)

run() { # binary program threads -> "verdict seconds memory steps"
  local -n options="options_$2"
  km_run "$1" "$work/$2.bp" "$3" "${options[@]}"
}

if [ -n "$baseline" ]; then
  printf "%-8s %2s %-11s %8s %10s %8s %10s\n" program N verdict user peakKiB baseUser basePeakKiB
else
  printf "%-8s %2s %-11s %8s %10s\n" program N verdict user peakKiB
fi
for program in 50311 50370; do
  for n in 1 2 3; do
    read -r verdict seconds memory _ < <(run "$vorn" "$program" "$n")
    if [ -n "$baseline" ]; then
      read -r _ baseSeconds baseMemory _ < <(run "$baseline" "$program" "$n")
      printf "%-8s %2s %-11s %8s %10s %8s %10s\n" "$program" "$n" "$verdict" "$seconds" "$memory" "$baseSeconds" \
        "$baseMemory"
    else
      printf "%-8s %2s %-11s %8s %10s\n" "$program" "$n" "$verdict" "$seconds" "$memory"
    fi
  done
done
