#!/usr/bin/env bash
# Standard output is buffered when it is no terminal: the bytes must not
# depend on where it goes, and what it printed must come before anything on
# standard error, an external solver's lines and the library solver's.
set -u
bin_dir=$1 programs=$2
export PATH="$bin_dir:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$programs" || exit 2

# An error on standard error after progress on standard output, one file.
printf 'void main() begin x := ; end\n' > "$work/bad.bp"
vorn --no-stats "$work/bad.bp" > "$work/both" 2>&1
printf 'Parsing <%s> line 1: couldn'"'"'t find symbol <x> before `:='"'"'\nerror during parse!\n' \
  "$work/bad.bp" > "$work/expected"
diff -u "$work/expected" "$work/both" || fail "standard error overtook standard output"

# The same bytes into a file, through a pipe,,
# for the engine's progress, the built-in QBF solver and external solvers.
for args in "--no-stats sum_call_entry_function.bp" "--no-stats --qbf-solver qelim --trace sum_call_entry_function.bp" \
  "--no-stats --qbf-solver skizzoorqelim qbf_loop_recursion_safe.bp" "--no-stats --algo ind ind_recursion_violation.bp"; do
  read -r -a argv <<< "$args"
  vorn "${argv[@]}" > "$work/file" 2> /dev/null
  vorn "${argv[@]}" 2> /dev/null | cat > "$work/pipe"
  sed -E 's/([Ee]lapsed time: )[0-9:.]+/\1TIME/g' -i "$work/file" "$work/pipe"
  cmp -s "$work/file" "$work/pipe" || fail "$args: a file and a pipe got different bytes"
  grep -q "VERIFICATION" "$work/file" || fail "$args: no verdict"
done
echo "$failures failures"
[ "$failures" -eq 0 ]
