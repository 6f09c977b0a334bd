#!/usr/bin/env bash
# Time and peak memory of vorn on programs grown along one dimension, at a
# size n and at 4n, with the growth factor of each (about 4 for linear cost):
#   globals:  N globals, main assigns each once (g_i := !g_{i+1});
#             summarisation at 4,000 and 16,000, induction at 250 and 1,000
#   locals:   N locals in main (x_i := !x_{i+1} ^ g; g := x_i); summarisation
#             at 2,000 and 8,000
#   straight: N straight-line statements over two globals; induction at 1,250
#             and 5,000 (the frontier runs N steps over up to N states, so
#             this engine's own work grows with N^2 here)
#   ident:    one identifier of N letters declared and used in main; 1 M and
#             4 M letters
#   letters:  a file of N letters and nothing else (a syntax error); 1 M and
#             4 M letters
# Usage: bench/wide-program-growth.sh [BIN_DIR] [globals|locals|straight|ident|letters|all]
# Time is CPU time (user + system); every run is limited to 300 s.
set -u
# shellcheck source=growth-lib.sh
source "$(dirname "$0")/growth-lib.sh"
bin=${1:-build/bin}
which=${2:-all}
export PATH="$bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

generate() {
  python3 -c "
import sys
shape, n = sys.argv[1], int(sys.argv[2])
out = []
if shape == 'globals':
    out.append('decl ' + ', '.join('g%d' % i for i in range(n + 1)) + ';')
    out.append('void main() begin')
    out.extend(' g%d := !g%d;' % (i, i + 1) for i in range(n))
    out.append('end')
elif shape == 'locals':
    out.append('decl g;\nvoid main() begin')
    out.append(' decl ' + ', '.join('x%d' % i for i in range(n + 1)) + ';')
    out.extend(' x%d := !x%d ^ g; g := x%d;' % (i, i + 1, i) for i in range(n))
    out.append('end')
elif shape == 'straight':
    out.append('decl g, h;\nvoid main() begin')
    out.extend(' g := !h;' if i % 2 == 0 else ' h := g;' for i in range(n))
    out.append('end')
elif shape == 'ident':
    name = 'a' * n
    out.append('decl %s;\nvoid main() begin\n %s := !%s;\nend' % (name, name, name))
elif shape == 'letters':
    out.append('a' * n)
print('\n'.join(out))" "$@"
}

# run SHAPE LABEL SIZE... -- VORN OPTION...
run() {
  local shape=$1 label=$2
  shift 2
  local sizes=()
  while [ "$1" != -- ]; do
    sizes+=("$1")
    shift
  done
  shift
  local previous_time='' previous_memory=''
  for n in "${sizes[@]}"; do
    generate "$shape" "$n" > "$work/p.bp"
    /usr/bin/time -f '%U %S %e %M' -o "$work/time" timeout 300 vorn --no-stats --quiet "$@" "$work/p.bp" \
      > "$work/out" 2>&1
    local verdict
    verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out" | tail -1)
    local seconds elapsed memory growth_time growth_memory
    growth_row "$work/time"
    printf '%-18s %9s %9s %9s %11s %7s %7s  %s\n' "$label" "$n" "$seconds" "$elapsed" "$memory" "$growth_time" \
      "$growth_memory" "${verdict:-(no verdict)}"
  done
}

printf '%-18s %9s %9s %9s %11s %7s %7s  %s\n' shape size cpu-s elapsed peak-KB x-time x-mem verdict
case $which in
  globals | all)
    run globals globals-sumqbf 4000 16000 --
    run globals globals-ind 250 1000 -- --algo ind
    ;;&
  locals | all) run locals locals-sumqbf 2000 8000 -- ;;&
  straight | all) run straight straight-ind 1250 5000 -- --algo ind ;;&
  ident | all) run ident ident 1000000 4000000 -- ;;&
  letters | all) run letters letters 1000000 4000000 -- ;;&
  *) ;;
esac
