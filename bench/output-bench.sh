#!/usr/bin/env bash
# Progress output cost: the summarising engine on n-bit counters (a loop
# incrementing n Boolean globals until all are set) and on recursive n-bit
# counters (a function that increments and calls itself until all are set),
# with standard output redirected to a file and with --quiet. Goal: the
# redirected run at most 1.5 times the quiet one. Times are the best of
# RUNS runs (default 5), wall clock and CPU (user + system), so that a busy
# machine disturbs them less. Also checks that the bytes do not depend on
# where standard output goes (a file or a pipe).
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

# program FAMILY N: the N-bit counter, as a loop in main (counter) or as a
# function that calls itself (recursive).
program() {
  awk -v family="$1" -v n="$2" 'BEGIN {
    line = "decl b0"; for (i = 1; i < n; i++) line = line ", b" i; print line ";"
    all = "b0"; for (i = 1; i < n; i++) all = all " & b" i
    if (family == "recursive") {
      print "void step() begin"
      print "  if !(" all ") then"
    } else {
      print "void main() begin"
      for (i = 0; i < n; i++) print "  b" i " := 0;"
      print "  while !(" all ") do"
    }
    for (i = n - 1; i >= 1; i--) {
      carry = "b0"; for (j = 1; j < i; j++) carry = carry " & b" j
      print "    b" i " := b" i " != (" carry ");"
    }
    print "    b0 := !b0;"
    if (family == "recursive") {
      print "    step();"
      print "  fi"
      print "end"
      print "void main() begin"
      for (i = 0; i < n; i++) print "  b" i " := 0;"
      print "  step();"
    } else {
      print "  od"
    }
    print "  assert F;"
    print "end"
  }'
}

runs=${RUNS:-5}

# seconds OUTPUT ARGS...: "wall cpu", each the least of $runs runs of vorn ARGS
# with standard output to OUTPUT.
seconds() {
  local output=$1 wall="" cpu=""
  shift
  for ((r = 0; r < runs; r++)); do
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$vorn" "$@" > "$output"
    read -r w u s < "$work/time"
    local c
    c=$(echo "$u + $s" | bc -l)
    if [ -z "$wall" ] || [ "$(echo "$w < $wall" | bc -l)" = 1 ]; then wall=$w; fi
    if [ -z "$cpu" ] || [ "$(echo "$c < $cpu" | bc -l)" = 1 ]; then cpu=$c; fi
  done
  echo "$wall $cpu"
}

printf '%-9s %5s %8s %8s %6s %8s %8s %6s %12s\n' family bits file_s quiet_s ratio file_cpu quiet_cpu ratio output_bytes
for family in counter recursive; do
  for n in "${sizes[@]}"; do
    [ "$family" = recursive ] && n=$((n + 2))
    program "$family" "$n" > "$work/p.bp"
    read -r file file_cpu < <(seconds "$work/out" --no-stats "$work/p.bp")
    read -r quiet quiet_cpu < <(seconds /dev/null --no-stats --quiet "$work/p.bp")
    "$vorn" --no-stats "$work/p.bp" | cat > "$work/piped"
    cmp -s "$work/out" "$work/piped" || { echo "output through a pipe differs from the file's" >&2; exit 1; }
    printf '%-9s %5s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %12s\n' "$family" "$n" "$file" "$quiet" \
      "$(echo "$file / $quiet" | bc -l)" "$file_cpu" "$quiet_cpu" "$(echo "$file_cpu / $quiet_cpu" | bc -l)" \
      "$(wc -c < "$work/out")"
  done
done
