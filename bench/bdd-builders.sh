#!/usr/bin/env bash
# Times the BDD relation builders on a generated program: G globals, S
# assignments in a loop, built for T threads by the single-BDD and hybrid
# pipelines (--pretend: build only). Usage: bench/bdd-builders.sh [G] [S] [T]
set -eu
globals=${1:-60} statements=${2:-200} threads=${3:-4}
vorn=${VORN:-build/bin/vorn}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  printf 'decl'
  for ((i = 0; i < globals; ++i)); do printf '%s g%d' "$([ $i -gt 0 ] && echo ,)" $i; done
  printf ';\nvoid main()\nbegin\n  decl l, m;\n  while (*) do\n'
  for ((i = 0; i < statements; ++i)); do
    a=$((i % globals)) b=$(((i * 7 + 3) % globals))
    case $((i % 4)) in
      0) printf '    g%d := g%d & !l;\n' $a $b ;;
      1) printf '    l, g%d := g%d, l;\n' $a $b ;;
      2) printf '    if g%d then m := !m; fi\n' $a ;;
      3) printf '    g%d := * constrain '"'"'g%d != m;\n' $a $a ;;
    esac
  done
  printf '  od\n  assert(l | !l);\nend\n'
} > "$work/program.bp"
for algo in bdd hybdd; do
  start=$(date +%s.%N)
  extra=--pretend
  [ "$algo" = hybdd ] && extra=
  "$vorn" --no-stats $extra --algo $algo --parallel "$threads" "$work/program.bp" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  printf '%-6s G=%d S=%d T=%d: %.2f s\n' "$algo" "$globals" "$statements" "$threads" "$(echo "$end - $start" | bc)"
done
