#!/usr/bin/env bash
# The sKizzo and QuBE stand-ins: verdict lines and exit codes on small
# instances (split prefix lines of one quantifier, free variables, an empty
# clause), and a clear error without a verdict on bad input.
# Usage: qbf_stand_in_test.sh BIN_DIR
set -u
bin_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
failed() { echo "$1"; fail=1; }

# name|QDIMACS text|expected truth (1, 0, or error)
cases=(
  'forall-exists|p cnf 2 2\na 1 0\ne 2 0\n1 -2 0\n-1 2 0\n|1'
  'exists-forall|p cnf 2 2\ne 2 0\na 1 0\n1 -2 0\n-1 2 0\n|0'
  'split-blocks|p cnf 3 2\na 1 0\ne 2 0\ne 3 0\n1 -2 3 0\n-1 2 -3 0\n|1'
  'split-universals|c two lines, one block\np cnf 3 2\ne 3 0\na 1 0\na 2 0\n1 2 3 0\n-3 0\n|0'
  'free-variables|p cnf 3 1\n1 2 -3 0\n|1'
  'empty-clause|p cnf 1 1\ne 1 0\n0\n|0'
  'twice-quantified|p cnf 1 1\na 1 0\ne 1 0\n1 0\n|error'
  'negative-quantified|p cnf 1 1\na -1 0\n1 0\n|error'
  'prefix-after-clause|p cnf 2 1\n1 0\na 2 0\n|error'
  'garbage|p cnf 1 1\nx 1 0\n|error'
  'huge-variable|p cnf 1 1\n999999999999 0\n|error'
)
for solver in 'sKizzo|The instance evaluates to TRUE.|The instance evaluates to FALSE.' \
              'QuBE|s cnf 1|s cnf 0'; do
  IFS='|' read -r name true_line false_line <<< "$solver"
  for entry in "${cases[@]}"; do
    IFS='|' read -r label text expected <<< "$entry"
    printf "$text" > "$work/$label.qdimacs"
    out=$("$bin_dir/$name" "$work/$label.qdimacs" 2> "$work/err"); rc=$?
    case $expected in
      1) [ "$out" = "$true_line" ] && [ "$rc" = 10 ] || failed "$name $label: '$out' exit $rc" ;;
      0) [ "$out" = "$false_line" ] && [ "$rc" = 20 ] || failed "$name $label: '$out' exit $rc" ;;
      error) { [ -z "$out" ] && [ "$rc" = 1 ] && grep -q "^$name stand-in: " "$work/err"; } ||
               failed "$name $label: '$out' exit $rc, stderr '$(cat "$work/err")'" ;;
    esac
  done
  "$bin_dir/$name" > /dev/null 2>&1 && failed "$name without arguments: exit 0"
  "$bin_dir/$name" "$work/missing.qdimacs" > /dev/null 2>&1 && failed "$name on a missing file: exit 0"
done
exit $fail
