#!/usr/bin/env bash
# Unbounded-thread families for the split-globals counter engine
# (--algo splitglobalscmc, Karp-Miller): a ticket lock, a reader-writer
# counter and a spawn loop with atomic sections, each with k-bit counters.
# Prints per run: family, k, verdict, user seconds, peak memory (KiB) and the
# reached size of the last step line.
# Usage: bench/counter-bench.sh [vorn binary] [largest k]
# (FAMILIES="ticket spawn" runs only those families)
set -eu
vorn=${1:-build/bin/vorn}
largest=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() { # family k
  python3 - "$1" "$2" <<'PY'
import sys
family, k = sys.argv[1], int(sys.argv[2])
def names(p): return [f"{p}{i}" for i in range(k)]
def inc(v):  # v := v + 1 (wrapping), as one parallel assignment
    lhs, rhs, carry = [], [], "T"
    for b in v:
        lhs.append(b); rhs.append(f"({b} != {carry})")
        carry = f"({b} & {carry})"
    return ", ".join(lhs) + " := " + ", ".join(rhs) + ";"
def dec(v):  # v := v - 1 (wrapping)
    lhs, rhs, borrow = [], [], "T"
    for b in v:
        lhs.append(b); rhs.append(f"({b} != {borrow})")
        borrow = f"(!{b} & {borrow})"
    return ", ".join(lhs) + " := " + ", ".join(rhs) + ";"
def eq(a, b): return " & ".join(f"({x} = {y})" for x, y in zip(a, b))
def zero(v): return " & ".join(f"!{b}" for b in v)
if family == "ticket":
    nxt, srv, my = names("n"), names("s"), names("m")
    print("decl " + ", ".join(nxt + srv) + ", inside;")
    print("void main() begin")
    print("  decl " + ", ".join(my) + ";")
    print("  atomic_begin; " + ", ".join(my) + " := " + ", ".join(nxt) + "; " + inc(nxt) + " atomic_end;")
    print(f"  assume {eq(my, srv)};")
    print("  assert !inside; inside := T; inside := F;")
    print("  atomic_begin; " + inc(srv) + " atomic_end;")
    print("end")
elif family == "readers":
    r = names("r")
    print("decl " + ", ".join(r) + ", w;")
    print("void main() begin")
    print("  if * then")
    print("    atomic_begin; assume !w; " + inc(r) + " atomic_end;")
    print("    assert !w;")
    print("    atomic_begin; " + dec(r) + " atomic_end;")
    print("  else")
    print(f"    atomic_begin; assume !w & {zero(r)}; w := T; atomic_end;")
    print(f"    assert {zero(r)};")
    print("    w := F;")
    print("  fi")
    print("end")
else:  # spawn
    c = names("c")
    print("decl " + ", ".join(c) + ";")
    print("void main() begin")
    print("  L0: start_thread goto W;")
    print("  atomic_begin; assert !(" + " & ".join(c) + "); atomic_end;")
    print("  goto L0;")
    print("  W: atomic_begin;")
    print(f"  if !{c[-1]} then " + inc(c) + " fi")
    print("  atomic_end;")
    print("end")
PY
}

printf "%-8s %2s %-12s %8s %10s %8s\n" family k verdict user peakKiB reached
for family in ${FAMILIES:-ticket readers spawn}; do
  for k in $(seq 1 "$largest"); do
    generate "$family" "$k" > "$work/$family$k.bp"
    /usr/bin/time -f "%U %M" -o "$work/time" "$vorn" --no-stats --init-zero --algo splitglobalscmc --parallel 0 \
      "$work/$family$k.bp" > "$work/out" 2>&1 || true
    verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out" | tail -1 | cut -d' ' -f2)
    reached=$(grep -o 'reached size = [0-9]*' "$work/out" | tail -1 | cut -d' ' -f4)
    read -r seconds memory < "$work/time"
    printf "%-8s %2s %-12s %8s %10s %8s\n" "$family" "$k" "${verdict:-none}" "$seconds" "$memory" "${reached:--}"
  done
done
