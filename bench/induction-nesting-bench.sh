#!/bin/bash
# Inductive engine on nested `while * do ... od` blocks whose innermost
# statement jumps into the body of an earlier loop.
#   bench/induction-nesting-bench.sh [build-dir] [depths...]
# Prints per nesting depth (default 40 80 160): verdict, user seconds, peak
# memory and the statements the runner's path balancing inserted. Cost should
# grow about linearly: no more than about twice per doubling of the depth.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
depths=("$@")
[ ${#depths[@]} -eq 0 ] && depths=(40 80 160)
export PATH="$build/bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program() { # depth
  local d=$1 i
  printf 'decl g0, g1;\nvoid main()\nbegin\n  while * do\n    L0: g1 := !g1;\n  od\n'
  for ((i = 0; i < d; i++)); do
    printf '%*swhile * do\n%*sg0 := !g0;\n' $((2 * i + 2)) '' $((2 * i + 4)) ''
  done
  printf '%*sif g1 then goto L0; fi\n' $((2 * d + 2)) ''
  for ((i = d - 1; i >= 0; i--)); do printf '%*sod\n' $((2 * i + 2)) ''; done
  printf '  g0 := F;\n  assert !g0;\nend\n'
}
printf '%-6s %-12s %9s %10s %8s\n' depth verdict user_s peak_kb skips
for d in "${depths[@]}"; do
  program "$d" >"$work/nest$d.bp"
  /usr/bin/time -f '%U %M' -o "$work/time$d" vorn --no-stats --algo ind "$work/nest$d.bp" >"$work/out$d" 2>&1 || true
  verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out$d" | head -1 | cut -d' ' -f2)
  skips=$(grep '^Inserting #' "$work/out$d" | sed 's/Inserting #\([0-9]*\).*/\1/' | paste -sd+ | bc || true)
  read -r user peak <"$work/time$d"
  printf '%-6s %-12s %9s %10s %8s\n' "$d" "${verdict:-NONE}" "$user" "$peak" "${skips:-0}"
done
