#!/usr/bin/env bash
# Time, peak memory and reached states of the N-thread BDD engines on three
# families that scale in the thread count N and in the program size K:
#   mutex   - K critical sections guarded by a lock taken in an atomic section
#   ring    - a token passed along K places, each hand-over atomic
#   counter - a K-bit counter incremented atomically by every thread
# Engines: hybdd, hybdd --por ample-per, hybdd --por car, bdd, tm (all with
# --init-zero). The split engine has no option word and is left out.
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

ring() { # K places; the first thread to find no token creates it at place 0
  printf "decl t0"
  for ((i = 1; i < $1; i++)); do printf ", t%d" "$i"; done
  echo ";"
  echo "void main()"
  echo "begin"
  local none="!t0"
  for ((i = 1; i < $1; i++)); do none+=" & !t$i"; done
  echo "  atomic_begin; if $none then t0 := T; fi atomic_end;"
  for ((i = 0; i < $1; i++)); do
    local next=$(((i + 1) % $1))
    if [ "$next" -eq "$i" ]; then
      echo "  atomic_begin; assume(t$i); atomic_end;"
    else
      echo "  atomic_begin; assume(t$i); t$i, t$next := F, T; atomic_end;"
    fi
  done
  if [ "$1" -gt 1 ]; then echo "  assert(!(t0 & t1));"; else echo "  assert(t0);"; fi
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

printf "%-8s %2s %2s %-22s %8s %9s %s\n" family N K engine seconds peakKiB "reached states, verdict"
for family in mutex ring counter; do
  for ((k = 1; k <= maxSize; k++)); do
    "$family" "$k" > "$work/$family$k.bp"
    for ((n = 1; n <= maxThreads; n++)); do
      for engine in "hybdd" "hybdd --por ample-per" "hybdd --por car" "bdd" "tm"; do
        read -r -a words <<< "$engine"
        algo=(--algo "${words[0]}" "${words[@]:1}")
        /usr/bin/time -f "%e %M" -o "$work/time" "$build/bin/vorn" "${algo[@]}" --parallel "$n" --init-zero --no-stats \
          "$work/$family$k.bp" > "$work/out" 2>&1 || true
        read -r seconds memory < "$work/time"
        final=$(grep -E '^(Thread-local fixpoint|Model diameter)' "$work/out" || true)
        global=$(grep -oE 'reached global states = [0-9]+' <<< "$final" | grep -oE '[0-9]+$' || true)
        thread=$(grep -oE 'reached thread states = [0-9]+' <<< "$final" | grep -oE '[0-9]+$' || true)
        reached="global=${global:--} thread=${thread:--}"
        verdict=$(grep -oE 'VERIFICATION (FAILED|SUCCESSFUL)' "$work/out" || true)
        printf "%-8s %2d %2d %-22s %8s %9s %s %s\n" "$family" "$n" "$k" "$engine" "$seconds" "$memory" \
          "${reached:-?}" "$verdict"
      done
    done
  done
done
