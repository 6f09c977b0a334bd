#!/usr/bin/env bash
# Time, peak memory and reached states of the N-thread BDD engines on three
# families that scale in the thread count N and in the program size K:
#   mutex   - K critical sections guarded by a lock taken in an atomic section
#   ring    - a token passed along K places, each hand-over atomic
#   counter - a K-bit counter incremented atomically by every thread
# Engines: hybdd, hybdd --por ample-per, hybdd --por car, bdd, tm.
# Usage: bench/explicit-engines-bench.sh [build-dir] [max-N] [max-K]
#        (default: build-bench, a Release build; N up to 3, K up to 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
maxThreads=${2:-3}
maxSize=${3:-4}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
ninja -C "$build" -j3 vorn > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mutex() { # K
  echo "decl lock, inside;"
  echo "void main()"
  echo "begin"
  for ((i = 0; i < $1; i++)); do
    echo "  atomic_begin; assume(!lock); lock := T; atomic_end;"
    echo "  assert(!inside); inside := T; inside := F;"
    echo "  lock := F;"
  done
  echo "end"
}

ring() { # K
  printf "decl t0"
  for ((i = 1; i < $1; i++)); do printf ", t%d" "$i"; done
  echo ";"
  echo "void main()"
  echo "begin"
  echo "  decl mine;"
  echo "  atomic_begin; if (t0 = F) then t0 := T; fi atomic_end;"
  for ((i = 0; i + 1 < $1; i++)); do
    echo "  atomic_begin; assume(t$i); t$i, t$((i + 1)) := F, T; mine := T; atomic_end;"
  done
  echo "  assert(!(t0 & t$(($1 - 1))) | $1 = 1);"
  echo "end"
}

counter() { # K
  printf "decl c0"
  for ((i = 1; i < $1; i++)); do printf ", c%d" "$i"; done
  echo ";"
  echo "void main()"
  echo "begin"
  echo "  atomic_begin;"
  # ripple increment: bit i flips when every lower bit is set
  local carry="T"
  local targets="" values=""
  for ((i = 0; i < $1; i++)); do
    targets+="${targets:+, }c$i"
    values+="${values:+, }(c$i != ($carry))"
    carry="($carry) & c$i"
  done
  echo "  $targets := $values;"
  echo "  atomic_end;"
  echo "end"
}

printf "%-8s %2s %2s %-16s %10s %10s %s\n" family N K engine seconds peakKiB "reached"
for family in mutex ring counter; do
  for ((k = 1; k <= maxSize; k++)); do
    "$family" "$k" > "$work/$family$k.bp"
    for ((n = 1; n <= maxThreads; n++)); do
      for engine in "hybdd" "hybdd --por ample-per" "hybdd --por car" "bdd" "tm"; do
        read -r -a words <<< "$engine"
        algo=(--algo "${words[0]}" "${words[@]:1}")
        /usr/bin/time -f "%e %M" -o "$work/time" "$build/bin/vorn" "${algo[@]}" --parallel "$n" --no-stats \
          "$work/$family$k.bp" > "$work/out" 2>&1 || true
        read -r seconds memory < "$work/time"
        reached=$(grep -oE 'reached (global|thread) states = [0-9]+' "$work/out" | tail -1 | grep -oE '[0-9]+$' || true)
        verdict=$(grep -oE 'VERIFICATION (FAILED|SUCCESSFUL)' "$work/out" || true)
        printf "%-8s %2d %2d %-16s %10s %10s %s %s\n" "$family" "$n" "$k" "$engine" "$seconds" "$memory" \
          "${reached:-?}" "$verdict"
      done
    done
  done
done
