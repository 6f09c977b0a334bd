#!/usr/bin/env bash
# Runs one end-to-end case: vorn with the arguments of <case>.args, from the
# fixture folder, compared with <case>.out, <case>.err and <case>.rc.
# Lines "Elapsed time: ..." and "elapsed time: ...", BDD node counts, the
# fixpoint time, addresses and the sign of a not-a-number ratio are normalised.
set -u
bin_dir=$1 programs=$2 case=$3
cd "$programs" || exit 2
export PATH="$bin_dir:$PATH"
read -r -a args < "$case.args" || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin_dir/vorn" "${args[@]}" > "$work/out" 2> "$work/err" < /dev/null
rc=$?
# BDD node counts depend on the BDD library's node management; the thread-
# local fixpoint line carries a time after " @ ".
normalise() {
  sed -E -e 's/([Ee]lapsed time: )[0-9:.]+/\1TIME/g' \
    -e 's/(peakNodeCount = |nodeCount = |nodeCount=)[0-9]+/\1N/g' \
    -e 's/^(Thread-local fixpoint: .* @ )[0-9:.]+/\1TIME/' \
    -e 's/0x[0-9a-f]+/ADDR/g' -e 's/\(trashing: -nan%\)/(trashing: nan%)/g' "$1"
}
fail=0
expect_rc=0
[ -f "$case.rc" ] && read -r expect_rc < "$case.rc"
if [ "$rc" != "$expect_rc" ]; then
  echo "exit code $rc, expected $expect_rc"; fail=1
fi
# Starting a process is dear on a loaded machine, and most outputs match as
# they are: the normalised comparison runs only for those that do not.
for stream in out err; do
  expected=/dev/null
  [ -f "$case.$stream" ] && expected="$case.$stream"
  if [ "$expected" = /dev/null ]; then
    [ -s "$work/$stream" ] || continue
  elif cmp -s "$expected" "$work/$stream"; then
    continue
  fi
  if ! diff -u <(normalise "$expected") <(normalise "$work/$stream") > "$work/diff"; then
    echo "std$stream differs:"; cat "$work/diff"; fail=1
  fi
done
exit $fail
