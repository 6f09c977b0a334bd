#!/usr/bin/env bash
# Progress output cost: the summarising engine on n-bit counters (a loop
# incrementing n Boolean globals until all are set), with standard output
# redirected to a file and with --quiet. Goal: the redirected run at most
# 1.5 times the quiet one. Also checks that the bytes do not depend on where
# standard output goes (a file or a pipe).
# Usage: bench/output-bench.sh [vorn binary] [bits...]   (default: build/bin/vorn, 8 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorn=${1:-$root/build/bin/vorn}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(8 10)
export PATH="$(dirname "$vorn"):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

counter() {
  awk -v n="$1" 'BEGIN {
    line = "decl b0"; for (i = 1; i < n; i++) line = line ", b" i; print line ";"
    print "void main() begin"
    for (i = 0; i < n; i++) print "  b" i " := 0;"
    all = "b0"; for (i = 1; i < n; i++) all = all " & b" i
    print "  while !(" all ") do"
    for (i = n - 1; i >= 1; i--) {
      carry = "b0"; for (j = 1; j < i; j++) carry = carry " & b" j
      print "    b" i " := b" i " != (" carry ");"
    }
    print "    b0 := !b0;"
    print "  od"
    print "  assert F;"
    print "end"
  }'
}

# seconds OUTPUT ARGS...: wall time of vorn ARGS with standard output to OUTPUT.
seconds() {
  local output=$1 start end
  shift
  start=$(date +%s.%N)
  "$vorn" "$@" > "$output"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

printf '%5s %10s %10s %6s %12s\n' bits file_s quiet_s ratio output_bytes
for n in "${sizes[@]}"; do
  counter "$n" > "$work/c$n.bp"
  file=$(seconds "$work/out" --no-stats "$work/c$n.bp")
  quiet=$(seconds /dev/null --no-stats --quiet "$work/c$n.bp")
  "$vorn" --no-stats "$work/c$n.bp" | cat > "$work/piped"
  cmp -s "$work/out" "$work/piped" || { echo "output through a pipe differs from the file's" >&2; exit 1; }
  printf '%5s %10.3f %10.3f %6.2f %12s\n' "$n" "$file" "$quiet" "$(echo "$file / $quiet" | bc -l)" \
    "$(wc -c < "$work/out")"
done
