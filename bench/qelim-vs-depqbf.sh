#!/bin/bash
# Compares the built-in QBF solver (qelim) with DepQBF on generated fully
# quantified instances: answers must be identical, with no crash or hang.
# Then times both programs on a fixed set of instances of the sizes the engines
# produce and reports qelim's peak counted memory. Last, times both per family:
# instances the summarisation engine asks on generated programs, and generated
# random, chain, gates, parity, messy and universals (3-CNF with 9 to 12
# universals in one block) instances; DepQBF gets consecutive prefix lines of
# one quantifier joined into one block (as the sKizzo stand-in gives them),
# qelim the file as it is (one scope per line, as the engine opens them).
# Times per family are the best of three alternating rounds; program times
# come from perf stat where it works (the solver process alone).
# Usage: bench/qelim-vs-depqbf.sh [count] [build-dir]
#   count      instances compared (default 10000, spread over four size groups;
#              0 skips the comparison and the fixed timing)
#   build-dir  default build-bench (optimised); created when missing
# FAMILY_COUNT (default 60) sets the instances per generated family.
# Extra settings are compared with QELIM_SETTINGS="NAME=VALUE ..." (one set).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-10000}
build=${2:-$root/build-bench}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 2
fi
ninja -C "$build" qelim qbf_bench vorn sKizzo summarisation_bench >/dev/null || exit 2
command -v depqbf >/dev/null || { echo "depqbf not found"; exit 2; }
qelim=$build/bin/qelim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for setting in ${QELIM_SETTINGS:-}; do export "$setting"; done

generate() { # dir count seed maxvars [family]
  mkdir -p "$1"
  VORN_QBF_GEN_DIR=$1 VORN_QBF_GEN_COUNT=$2 VORN_QBF_GEN_SEED=$3 VORN_QBF_GEN_MAXVARS=$4 \
    VORN_QBF_GEN_FAMILY=${5:-} \
    "$build/bin/qbf_bench" write-instances >/dev/null || exit 2
}

# programs_cpu DIR PROGRAM ARGS...: CPU seconds of PROGRAM ARGS F over the
# instances F of DIR. With perf, only the solver's own process is measured
# (start-up included); else the loop's children, which adds the same shell
# and timeout cost to both sides.
programs_cpu() {
  local dir=$1 f
  shift
  if [ "$use_perf" = 1 ]; then
    for f in "$dir"/*.qdimacs; do
      timeout 60 perf stat -x, -e task-clock -o "$work/stat" "$@" "$f" >/dev/null 2>&1
      awk -F, '/task-clock/ { print $1 }' "$work/stat"
    done | awk '{ total += $1 } END { printf "%.4f\n", total / 1000 }'
  else
    local TIMEFORMAT='%U %S'
    { time for f in "$dir"/*.qdimacs; do timeout 60 "$@" "$f" >/dev/null 2>&1; done; } 2>&1 |
      awk '{ print $1 + $2 }'
  fi
}
use_perf=0
perf stat -x, -e task-clock -o /dev/null true >/dev/null 2>&1 && use_perf=1

family_timing() { # name dir: qelim and depqbf per family, programs and in-process
  local name=$1 dir=$2 joined=$2.joined list=$2.list f
  mkdir -p "$joined"
  for f in "$dir"/*.qdimacs; do
    awk '$1 == "a" || $1 == "e" { if ($1 != q) { if (q != "") print q v " 0"; q = $1; v = "" }
           for (i = 2; i < NF; ++i) v = v " " $i; next }
         { if (q != "") print q v " 0"; q = ""; print }' "$f" > "$joined/$(basename "$f")"
  done
  ls "$dir"/*.qdimacs > "$list"
  local qelim_cpu="" depqbf_cpu="" in_process round q d
  # Best of three alternating rounds: a program's start-up is most of its
  # time on small instances, and one busy moment would decide the ratio.
  for round in 1 2 3; do
    q=$(programs_cpu "$dir" "$qelim" -n)
    d=$(programs_cpu "$joined" depqbf)
    if [ -z "$qelim_cpu" ] || [ "$(echo "$q < $qelim_cpu" | bc -l)" = 1 ]; then qelim_cpu=$q; fi
    if [ -z "$depqbf_cpu" ] || [ "$(echo "$d < $depqbf_cpu" | bc -l)" = 1 ]; then depqbf_cpu=$d; fi
  done
  in_process=$(VORN_QBF_BENCH_LIST=$list "$build/bin/qbf_bench" in-process |
    sed -n 's/.*: qelim \([0-9.]*\) s, depqbf (libqdpll) \([0-9.]*\) s/\1 \2/p')
  read -r in_qelim in_depqbf <<< "$in_process"
  printf '%-11s %5d %9.3f %9.3f %6.2f %9.3f %9.3f %6.2f\n' "$name" "$(ls "$dir" | wc -l)" "$qelim_cpu" \
    "$depqbf_cpu" "$(echo "$qelim_cpu / $depqbf_cpu" | bc -l)" "$in_qelim" "$in_depqbf" \
    "$(echo "if ($in_depqbf > 0) $in_qelim / $in_depqbf else 0" | bc -l)"
}

engine_instances() { # dir: every question the engine sends to sKizzo on generated programs
  local dir=$1 programs=$work/programs set shape seeds f
  mkdir -p "$dir" "$programs"
  printf '#!/bin/bash\nn=$(ls "%s" | wc -l)\ncp "${!#}" "%s/$n.qdimacs"\nexec sKizzo "$@"\n' \
    "$dir" "$dir" > "$work/collect"
  chmod +x "$work/collect"
  for set in "4:10:8:2:0 1:8" "4:14:10:2:0 1:4" "10:10:10:2:0 1:4" "16:8:10:2:0 1:4"; do
    read -r shape seeds <<< "$set"
    rm -rf "$programs"/*
    VORN_BENCH_SHAPE=$shape VORN_BENCH_SEEDS=$seeds VORN_BENCH_PROGRAMS=$programs \
      "$build/bin/summarisation_bench" >/dev/null
    for f in "$programs"/*.bp; do
      PATH="$build/bin:$PATH" timeout 120 "$build/bin/vorn" --no-stats --skizzo "$work/collect" "$f" \
        >/dev/null 2>&1
    done
  done
}

per_family() {
  local families=$work/families n=${FAMILY_COUNT:-60}
  local how="the loop's children"
  [ "$use_perf" = 1 ] && how="each solver process, by perf"
  echo "per family: CPU seconds of the programs (start-up included; $how), then in-process"
  printf '%-11s %5s %9s %9s %6s %9s %9s %6s\n' family count qelim depqbf ratio qelim depqbf ratio
  engine_instances "$families/engine"
  family_timing engine "$families/engine"
  for family in random chain gates parity messy universals; do
    generate "$families/$family" "$n" 777 200 "$family"
    family_timing "$family" "$families/$family"
  done
}

if [ "$count" = 0 ]; then
  per_family
  exit 0
fi

# Correctness: four groups of growing size, different seeds.
quarter=$(( (count + 3) / 4 ))
compared=0 mismatches=0 failures=0 hangs=0 true_answers=0
group=0
for maxvars in 8 20 60 200; do
  group=$((group + 1))
  dir=$work/c$group
  generate "$dir" "$quarter" $((group * 1000003)) "$maxvars"
  for f in "$dir"/*.qdimacs; do
    [ "$compared" -ge "$count" ] && break
    expected=$(timeout 60 depqbf "$f" >/dev/null 2>&1; echo $?)
    got=$(timeout 60 "$qelim" -n "$f" >/dev/null 2>&1; echo $?)
    compared=$((compared + 1))
    if [ "$expected" != 10 ] && [ "$expected" != 20 ]; then
      continue # depqbf gave no answer: nothing to compare
    fi
    [ "$expected" = 10 ] && true_answers=$((true_answers + 1))
    if [ "$got" = 124 ]; then
      hangs=$((hangs + 1)); echo "HANG $f"; cat "$f"
    elif [ "$got" != 10 ] && [ "$got" != 20 ]; then
      failures=$((failures + 1)); echo "FAILURE (exit $got) $f"
    elif [ "$got" != "$expected" ]; then
      mismatches=$((mismatches + 1)); echo "MISMATCH qelim $got depqbf $expected"; cat "$f"
    fi
  done
done
echo "compared $compared instances ($true_answers true): $mismatches mismatches, $failures failures, $hangs hangs"

# Timing: a fixed set of 400 instances with up to 300 variables, as whole
# program runs (start-up included; wall and user+system CPU seconds) and inside
# one process through both libraries (CPU seconds of the solving alone).
timing=$work/timing
generate "$timing" 400 424242 300
ls "$timing"/*.qdimacs > "$work/list"
time_of() { # program...
  local TIMEFORMAT='%R %U %S'
  { time while read -r f; do timeout 60 "$@" "$f" >/dev/null 2>&1; done < "$work/list"; } 2>&1 |
    awk '{ printf "wall %.2f s, cpu %.2f s", $1, $2 + $3 }'
}
echo "programs on 400 fixed instances: qelim $(time_of "$qelim" -n); depqbf $(time_of depqbf)"
VORN_QBF_BENCH_LIST=$work/list "$build/bin/qbf_bench" |
  grep -E 'counted memory|in-process|Failure'
per_family
[ "$mismatches" = 0 ] && [ "$failures" = 0 ] && [ "$hangs" = 0 ]
