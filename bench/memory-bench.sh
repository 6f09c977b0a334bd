#!/usr/bin/env bash
# Time and peak memory against program size.
# 1. The front end, passes and analyses (vorn --pretend) on generated
#    programs of 10,000 to 1,000,000 statements: seconds, peak KB, bytes per
#    statement, and the growth of time and memory per 10x input (goal <= 12).
# 2. The summarising engine on a chain of N functions (main calls f1, each
#    f(i) calls f(i+1)): peak memory should grow at most linearly with N.
# Usage: bench/memory-bench.sh [vorn binary] [largest statements, 0: chain only]
#        (default: build/bin/vorn, 1000000; use an optimised build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorn=${1:-$root/build/bin/vorn}
largest=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# About n statements: assignments, calls, branches, loops, gotos.
statements() {
  awk -v n="$1" 'BEGIN {
    print "decl g, h;"
    print "bool<2> f(a, b) begin return a & b, a | b; end"
    print "void main()"
    print "begin"
    print "  decl x, y, z;"
    for (i = 0; i < n; i += 10) {
      printf "  L%d: x, y := y & z, !x;\n", i
      print  "  z := x ? y : schoose [g, *] constrain \x27z = z;"
      print  "  g, h := f(x, y);"
      print  "  if x = y then y := 0; elsif z then y := 1; else skip; fi"
      print  "  while x & !y do x := *; od"
      print  "  assume x | y | z;"
      printf "  goto L%d;\n", i
    }
    print "  assert g => h;"
    print "end"
  }'
}

chain() {
  awk -v n="$1" 'BEGIN {
    print "decl g0, g1, g2;"
    for (i = n; i >= 1; i--) {
      print "void f" i "() begin"
      print "  g0, g1 := g1 & g2, !g0;"
      if (i < n) print "  f" i + 1 "();"
      print "  g2 := g0 | *;"
      print "end"
    }
    print "void main() begin f1(); assert !(g0 & g1 & g2); end"
  }'
}

# measure FILE ARGS...: "cpu_seconds peak_kb elapsed_seconds" of vorn ARGS FILE.
measure() {
  local file=$1
  shift
  /usr/bin/time -f '%U %S %M %e' -o "$work/time" "$vorn" "$@" "$file" > /dev/null 2>&1 || true
  awk '{ printf "%.2f %d %s\n", $1 + $2, $3, $4 }' "$work/time"
}

echo "front end, passes and analyses (--pretend):"
printf '%10s %9s %9s %10s %10s %8s %8s\n' statements cpu_s elapsed peak_kb bytes/stmt time_x mem_x
previous=""
for ((n = 10000; n <= largest; n *= 10)); do
  statements "$n" > "$work/p.bp"
  read -r seconds peak elapsed < <(measure "$work/p.bp" --no-stats --pretend)
  if [ -n "$previous" ]; then
    read -r ps pp <<< "$previous"
    growth=$(printf '%8.1f %8.1f' "$(echo "$seconds / $ps" | bc -l)" "$(echo "$peak / $pp" | bc -l)")
  else
    growth=$(printf '%8s %8s' - -)
  fi
  printf '%10d %9.2f %9.2f %10d %10d %s\n' "$n" "$seconds" "$elapsed" "$peak" "$((peak * 1024 / n))" "$growth"
  previous="$seconds $peak"
done

echo "chain of N functions (summarising engine):"
printf '%6s %9s %10s %12s\n' N cpu_s peak_kb kb_per_function
for n in 250 500 1000 2000 4000; do
  chain "$n" > "$work/c.bp"
  read -r seconds peak _ < <(measure "$work/c.bp" --no-stats --quiet)
  printf '%6d %9.2f %10d %12d\n' "$n" "$seconds" "$peak" "$((peak / n))"
done
