#!/bin/bash
# Sequential agreement sweep over programs of the extended generator (jumps
# back into loop bodies from after the loop, mutual recursion with loops in
# the callees, label questions there), judged by the reference checker.
#   bench/sequential-sweep.sh [build-dir] [first-seed] [count]
# Every program runs, each under a limit of LIMIT seconds (default 10):
# the default engine, one option variant of it (by seed), --algo ind (on
# every IND_EVERY-th program, default 1), and on every tenth program the
# built-in and the QuBE QBF back ends; every third
# seed also asks for a label (-l) in a program without assertions. Prints
# per kind of run the counts of agreeing, disagreeing and undecided runs,
# then every disagreement and every program that the default engine left
# undecided while the reference decided it within 1 s. JOBS (default 3)
# runs in parallel; RESULTS names a file that receives the runs as they end.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
first=${2:-1}
count=${3:-300}
limit=${LIMIT:-10}
jobs=${JOBS:-3}
export PATH="$build/bin:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/sequential_sweep" write "$work" "$first" "$count"
variants=("--no-merging" "--dfs" "--algo sumqbf --lazy" "--algo sumqbf --eager" "--no-universal-summaries"
  "--every-step" "--unoptimize")

# One line per run: kind seed expected verdict seconds.
run_one() {
  local work=$1 limit=$2 seed=$3
  local program=$work/seed$seed.bp
  local start end ref
  start=$(date +%s.%N)
  ref=$(timeout 60 "$build/bin/sequential_sweep" reference "$program" 2>/dev/null || echo NONE)
  end=$(date +%s.%N)
  echo "reference $seed ${ref:-NONE} - $(echo "$end - $start" | bc)"
  run() { # kind file options...
    local kind=$1 file=$2
    shift 2
    local s e out
    s=$(date +%s.%N)
    out=$(timeout "$limit" vorn --no-stats --quiet "$@" "$file" 2>/dev/null | grep -o 'VERIFICATION [A-Z]*' | head -1)
    e=$(date +%s.%N)
    out=${out#VERIFICATION }
    echo "$kind $seed $ref ${out:-NONE} $(echo "$e - $s" | bc)"
  }
  run default "$program"
  local variant=${VARIANTS[$((seed % ${#VARIANTS[@]}))]}
  # shellcheck disable=SC2086
  run "variant(${variant// /_})" "$program" $variant
  [ $((seed % IND_EVERY)) = 0 ] && run ind "$program" --algo ind
  if [ $((seed % 10)) = 0 ]; then
    run qelim "$program" --qbf-solver qelim
    run qube "$program" --qbf-solver qube
  fi
  if [ -f "$work/label$seed.txt" ]; then
    local lref
    lref=$(timeout 60 "$build/bin/sequential_sweep" reference "$work/label$seed.ref.bp" 2>/dev/null || echo NONE)
    ref=$lref run label "$work/label$seed.bp" -l "$(cat "$work/label$seed.txt")"
  fi
}
export -f run_one
export build IND_EVERY=${IND_EVERY:-1}
results=${RESULTS:-$work/results.txt}
VARIANTS_TEXT=$(printf '%s\n' "${variants[@]}")
export VARIANTS_TEXT
seq "$first" $((first + count - 1)) |
  xargs -P "$jobs" -I{} bash -c 'mapfile -t VARIANTS <<<"$VARIANTS_TEXT"; run_one "$0" "$1" {}' "$work" "$limit" \
    >"$results"
awk '$1 != "reference" {
       kind = $1; total[kind]++
       if ($4 == "NONE" || $4 == "") undecided[kind]++
       else if ($3 == $4) agree[kind]++
       else { disagree[kind]++; print "DISAGREE " $0 > "/dev/stderr" }
     }
     END { for (k in total) printf "%-32s runs %5d agree %5d disagree %3d undecided %4d\n", k, total[k], agree[k], disagree[k], undecided[k] }' \
  "$results" | sort
awk '$1 == "reference" { ref[$2] = $3; rt[$2] = $5 }
     $1 == "default" && ($4 == "NONE" || $4 == "") && ref[$2] != "NONE" && rt[$2] <= 1 { print "UNDECIDED seed " $2 " reference " ref[$2] " in " rt[$2] " s" }' \
  "$results"
exit 0
