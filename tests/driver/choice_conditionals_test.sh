#!/usr/bin/env bash
# Runs every program of programs/choice_conditionals under every engine and
# compares its verdict with the table in programs/choice_conditionals/verdicts.
# A refusing BDD engine must end with its error, exit code 1.
# Usage: choice_conditionals_test.sh BIN_DIR PROGRAMS_DIR
set -u
bin_dir=$(cd "$1" && pwd) folder=$(cd "$2/choice_conditionals" && pwd)
export PATH="$bin_dir:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sat_engines=("" "--algo ind" "--algo concsat" "--inline" "--qbf-solver qelim" "--qbf-solver qube"
  "--qbf-solver skizzoorqelim")
bdd_engines=("--algo hybdd --parallel 1" "--algo hybdd --parallel 2" "--algo bdd --parallel 1"
  "--algo splitglobalscmc --parallel 1")

# One line per run: program, expected outcome, options.
while read -r program sat bdd options; do
  case $program in '' | '#'*) continue ;; esac
  for engine in "${sat_engines[@]}"; do
    [ "$options" = no-ind ] && [ "$engine" = "--algo ind" ] && continue
    echo "$program $sat $engine"
  done
  for engine in "${bdd_engines[@]}"; do echo "$program $bdd $engine"; done
done < "$folder/verdicts" > "$work/runs"

run() { # program expected options...
  local program=$1 expected=$2 out rc
  shift 2
  out=$(cd "$folder" && timeout 120 vorn --no-stats "$@" "$program.bp" 2> "$work/$program.$$.err" < /dev/null)
  rc=$?
  local err
  err=$(cat "$work/$program.$$.err")
  rm -f "$work/$program.$$.err"
  if [ "$expected" = refused ]; then
    [ "$rc" = 1 ] && [ "$err" = "runtime_error: * not supported in expression" ] && return 0
  elif [ "$rc" = 0 ] && [ -z "$err" ] && [ "$(printf '%s\n' "$out" | tail -n 1)" = "VERIFICATION $expected" ]; then
    return 0
  fi
  echo "FAIL: $program [$*]: expected $expected, exit code $rc, last line \"$(printf '%s\n' "$out" | tail -n 1)\", error \"$err\""
  return 1
}
export -f run
export folder work
# shellcheck disable=SC2016
failures=$(xargs -d '\n' -n 1 -P 4 bash -c 'run $1' _ < "$work/runs")
[ -z "$failures" ] && echo "$(wc -l < "$work/runs") runs agree with the table" && exit 0
echo "$failures"
exit 1
