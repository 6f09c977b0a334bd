#!/usr/bin/env bash
# Times parsing plus the semantic check (vorn --semanticcheck) on generated
# programs of 100,000 and 1,000,000 statements. Goals: the small one under a
# second; the large one at most twelve times as long.
# Usage: bench/parse-bench.sh [vorn binary]   (default: build/bin/vorn; use an optimised build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorn=${1:-$root/build/bin/vorn}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program of about n statements: assignments, calls, ifs, whiles, labelled
# statements and gotos, all in main but for one small callee.
generate() {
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

run() {
  local file=$1
  local start end
  start=$(date +%s.%N)
  "$vorn" --no-stats --semanticcheck "$file" > "$work/out" 2> "$work/err"
  end=$(date +%s.%N)
  if ! grep -q "Semantic check...  ok." "$work/out"; then
    echo "parse of $file failed:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  echo "$end - $start" | bc -l
}

generate 100000 > "$work/small.bp"
generate 1000000 > "$work/large.bp"
small=$(run "$work/small.bp")
large=$(run "$work/large.bp")
printf 'statements   100000: %.3f s (goal < 1 s)\n' "$small"
printf 'statements  1000000: %.3f s (ratio %.1f, goal <= 12)\n' "$large" "$(echo "$large / $small" | bc -l)"
