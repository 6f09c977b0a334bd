#!/usr/bin/env bash
# Thread-transition systems (bench/tts-generator.py) through the split-globals
# counter engine with unboundedly many threads (--parallel 0, Karp-Miller).
# For every size (local states x shared states) it runs SEEDS programs and
# prints per binary: the verdicts (S successful, F failed, T timed out), the
# median and the largest user seconds, and the largest reached size.
# Usage: bench/tts-bench.sh [vorn binary ...]
# (SIZES="20x9 10x4" picks sizes, SEEDS=5 programs per size, LIMIT=120
# seconds per run; give two binaries to compare before and after; CHECK=1
# also decides every program with the explicit backward coverability check
# bench/tts-coverability.py and reports each verdict that differs)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
binaries=("$@")
[ ${#binaries[@]} -eq 0 ] && binaries=(build/bin/vorn)
sizes=${SIZES:-"4x2 8x3 12x5 16x7 20x9"}
seeds=${SEEDS:-5}
limit=${LIMIT:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf "%-6s %-24s %-12s %8s %8s %8s\n" size binary verdicts median max reached
for size in $sizes; do
  locals=${size%x*} shared=${size#*x}
  for seed in $(seq 1 "$seeds"); do
    python3 "$here/tts-generator.py" "$seed" "$locals" "$shared" > "$work/$size-$seed.bp"
  done
  for vorn in "${binaries[@]}"; do
    verdicts="" times="" reached=0
    for seed in $(seq 1 "$seeds"); do
      /usr/bin/time -f "%U" -o "$work/time" timeout "$limit" "$vorn" --no-stats --init-zero \
        --algo splitglobalscmc --parallel 0 "$work/$size-$seed.bp" > "$work/out" 2>&1 || true
      verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out" | tail -1 | cut -d' ' -f2)
      case "$verdict" in SUCCESSFUL) verdicts+=S ;; FAILED) verdicts+=F ;; *) verdicts+=T ;; esac
      if [ "${CHECK:-0}" = 1 ] && [ -n "$verdict" ]; then
        expected=$(python3 "$here/tts-coverability.py" "$work/$size-$seed.bp")
        [ "$expected" = "$verdict" ] || echo "verdict differs: $size seed $seed: $verdict, backward check $expected" >&2
      fi
      times+="$(tail -1 "$work/time") "
      size_now=$(grep -o 'reached size = [0-9]*' "$work/out" | tail -1 | cut -d' ' -f4)
      [ "${size_now:-0}" -gt "$reached" ] && reached=$size_now
    done
    read -r median largest < <(echo "$times" | tr ' ' '\n' | grep . | sort -g |
      awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)], t[NR] }')
    printf "%-6s %-24s %-12s %8s %8s %8s\n" "$size" "$(basename "$(dirname "$(dirname "$vorn")")")/$(basename "$vorn")" \
      "$verdicts" "$median" "$largest" "$reached"
  done
done
