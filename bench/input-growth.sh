#!/usr/bin/env bash
# Time and peak memory of vorn against program size for generated shapes:
#   gotos:   n copies of "if x then goto L; fi" in one function
#   jumps:   "L0: goto L1; L1: goto L2; ..." with n jumps (each size doubles
#            the last, so linear memory shows as x-mem near 2)
#   ternary: "g := h ? g : h ? g : ... h;" with n levels
#   chain:   "g := h => h => ... h;" with n operands (as deep as it is long)
#   text:    the ternary shape through the text writers (--print, --pretty-print
#            and the bounded runner's program print); the row also gives the
#            bytes they wrote
# Usage: bench/input-growth.sh [BIN_DIR] [gotos|jumps|ternary|chain|text|all] [VORN OPTION...]
# The options choose the pipeline, e.g. "--algo bdd" or "--inline".
# Prints one row per size and the growth factor of time and memory per step.
# Time is CPU time (user + system), which other load on the machine leaves
# alone; the elapsed seconds are shown beside it.
set -u
# shellcheck source=growth-lib.sh
source "$(dirname "$0")/growth-lib.sh"
bin=${1:-build/bin}
which=${2:-all}
shift $(($# < 2 ? $# : 2))
options=("$@")
export PATH="$bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gotos() {
  python3 -c "
import sys
n = int(sys.argv[1])
print('decl x;\nvoid main() begin')
for _ in range(n): print(' if x then goto L; fi')
print(' L: skip;\nend')" "$1"
}
jumps() {
  python3 -c "
import sys
n = int(sys.argv[1])
print('decl x;\nvoid main() begin')
for i in range(n): print(' L%d: goto L%d;' % (i, i + 1))
print(' L%d: skip;\nend' % n)" "$1"
}
ternary() {
  python3 -c "
import sys
n = int(sys.argv[1])
print('decl g, h;\nvoid main() begin\n g := ' + 'h ? g : ' * n + 'h;\nend')" "$1"
}

chain() {
  python3 -c "
import sys
n = int(sys.argv[1])
print('decl g, h;\nvoid main() begin\n g := ' + ' => '.join(['h'] * n) + ';\nend')" "$1"
}

run() {
  local shape=$1; shift
  local previous_time='' previous_memory=''
  printf '%-8s %10s %10s %10s %12s %8s %8s %12s\n' shape size cpu-s elapsed peak-KB x-time x-mem bytes-out
  for n in "$@"; do
    "$shape" "$n" > "$work/p.bp"
    rm -f "$work/out" "$work/stmt.dot" "$work/pretty.bp"
    /usr/bin/time -f '%U %S %e %M' -o "$work/time" vorn --no-stats "${options[@]}" "$work/p.bp" > "$work/out" 2>&1
    local bytes
    bytes=$(cat "$work/out" "$work/stmt.dot" "$work/pretty.bp" 2>/dev/null | wc -c)
    local seconds elapsed memory growth_time growth_memory
    growth_row "$work/time"
    printf '%-8s %10s %10s %10s %12s %8s %8s %12s\n' "$shape" "$n" "$seconds" "$elapsed" "$memory" "$growth_time" \
      "$growth_memory" "$bytes"
  done
}

case $which in
  gotos) run gotos 1000 10000 100000 ;;
  jumps) run jumps 5000 10000 20000 40000 ;;
  ternary) run ternary 1000 10000 100000 ;;
  chain) run chain 10000 100000 1000000 ;;
  text)
    base=("${options[@]}")
    options=("${base[@]}" --pretend --print "$work/stmt.dot" --pretty-print "$work/pretty.bp")
    run ternary 1000 10000 100000
    options=("${base[@]}" --algo bmc)
    run ternary 1000 10000 100000
    ;;
  all) run gotos 1000 10000 100000; run jumps 5000 10000 20000 40000; run ternary 1000 10000 100000; run chain 10000 100000 1000000 ;;
esac
