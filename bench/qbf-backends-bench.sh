#!/bin/bash
# QBF back-end benchmark: runs the summarisation engine on a fixed set of
# generated programs with each QBF back end and reports per back end the total
# wall time, the number of QBF checks (the questions the solver chain is asked,
# one "Running <solver>, N variables, M clauses" line each) and the time per check. Then collects every instance the default back
# end decides and times depqbf alone and the sKizzo stand-in alone on them, so
# the per-check cost of the external path can be compared with DepQBF's own.
#   bench/qbf-backends-bench.sh [build-dir] [backends]
#   build-dir  default build-bench (optimised); created when missing
#   backends   default "skizzo qube qelim skizzoorqelim"
# The program set: VORN_BENCH_SHAPE-style shapes with seed ranges, below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
backends=${2:-skizzo qube qelim skizzoorqelim}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" vorn sKizzo QuBE summarisation_bench >/dev/null
command -v depqbf >/dev/null || { echo "depqbf not found"; exit 2; }
export PATH="$build/bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
programs=$work/programs
mkdir -p "$programs"
# globals:functions:statements:depth:assert-percent and seeds first:count.
for set in "4:10:8:2:0 1:8" "4:14:10:2:0 1:4" "3:6:12:2:2 1:4"; do
  read -r shape seeds <<< "$set"
  dir=$work/gen
  rm -rf "$dir"
  mkdir -p "$dir"
  VORN_BENCH_SHAPE=$shape VORN_BENCH_SEEDS=$seeds VORN_BENCH_PROGRAMS=$dir "$build/bin/summarisation_bench" >/dev/null
  for f in "$dir"/*.bp; do mv "$f" "$programs/${shape//:/-}-$(basename "$f")"; done
done

now() { date +%s.%N; }
questions() { grep -c '^Running [^,]*, [0-9]* variables, [0-9]* clauses' "$1" || true; }
printf '%-14s %9s %8s %12s   %s\n' backend seconds checks ms_per_check verdicts
for backend in $backends; do
  total=0 checks=0 verdicts=""
  for program in "$programs"/*.bp; do
    start=$(now)
    vorn --qbf-solver "$backend" "$program" > "$work/out" 2>&1 || true
    end=$(now)
    total=$(echo "$total + $end - $start" | bc)
    checks=$((checks + $(questions "$work/out")))
    verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out" | head -1 | cut -c14)
    verdicts="$verdicts${verdict:-E}"
  done
  printf '%-14s %9.3f %8d %12.2f   %s\n' "$backend" "$total" "$checks" \
    "$(echo "if ($checks > 0) 1000 * $total / $checks else 0" | bc -l)" "$verdicts"
done

# Every instance the default back end decides, through a logging sKizzo.
instances=$work/instances
mkdir -p "$instances"
cat > "$work/collect" <<COLLECT
#!/bin/bash
n=\$(ls "$instances" | wc -l)
cp "\${!#}" "$instances/\$n.qdimacs"
exec sKizzo "\$@"
COLLECT
chmod +x "$work/collect"
for program in "$programs"/*.bp; do
  vorn --no-stats --skizzo "$work/collect" "$program" > /dev/null 2>&1 || true
done
count=$(ls "$instances" | wc -l)
time_of() { # program: seconds over all collected instances
  local start end
  start=$(now)
  for f in "$instances"/*.qdimacs; do "$@" "$f" > /dev/null 2>&1 || true; done
  end=$(now)
  echo "$end - $start" | bc
}
for solver in depqbf sKizzo; do
  seconds=$(time_of "$solver")
  printf '%-14s alone on the %d collected instances: %.3f s, %.2f ms per instance\n' "$solver" "$count" \
    "$seconds" "$(echo "if ($count > 0) 1000 * $seconds / $count else 0" | bc -l)"
done
