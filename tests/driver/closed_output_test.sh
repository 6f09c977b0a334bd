#!/usr/bin/env bash
# Standard output that cannot be written: the run fails with a message on
# standard error, and still ends the solver's process group and removes its
# private folder, also when a signal arrives while the pipe is closed.
set -u
bin=$1 programs=$2
vorn=$bin/vorn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
program=$programs/qbf_loop_recursion_safe.bp

# A full device: exit code 1 and the write error, for vorn and for qelim -o.
"$vorn" --no-stats "$program" > /dev/full 2> "$work/err"
rc=$?
[ "$rc" = 1 ] && grep -q "couldn't write standard output: No space left on device" "$work/err" ||
  { echo "full device: exit code $rc"; cat "$work/err"; fail=1; }
printf 'p cnf 2 2\ne 1 2 0\n1 2 0\n-1 0\n' > "$work/f.qdimacs"
"$bin/qelim" -o /dev/full "$work/f.qdimacs" > /dev/null 2> "$work/err"
rc=$?
[ "$rc" = 1 ] && grep -q "could not write to '/dev/full'" "$work/err" ||
  { echo "qelim -o /dev/full: exit code $rc"; cat "$work/err"; fail=1; }

# A reader that stops early: the private folder is removed.
mkdir "$work/tmp"
PATH="$bin:$PATH" TMPDIR="$work/tmp" "$vorn" --qbf-solver skizzo "$program" 2> "$work/err" | head -3 > /dev/null
rc=${PIPESTATUS[0]}
# Output is buffered when it is no terminal: it may all reach the pipe before
# the reader stops (exit 0); a write that fails must end the run with 1.
case $rc in
  0) ;;
  1) grep -q "couldn't write standard output: Broken pipe" "$work/err" ||
       { echo "closed pipe: exit code 1 without the write error"; cat "$work/err"; fail=1; } ;;
  *) echo "closed pipe: exit code $rc"; cat "$work/err"; fail=1 ;;
esac
[ -z "$(ls -A "$work/tmp")" ] || { echo "closed pipe: left $(ls "$work/tmp")"; fail=1; }
# Output far beyond the buffers: the write fails, the run says so and ends with 1.
python3 -c "print('decl ' + ', '.join('g%d' % i for i in range(20000)) + ';')
print('void main() begin assert(g0); end')" > "$work/big.bp"
"$vorn" --no-stats --symboltable "$work/big.bp" 2> "$work/err" | head -3 > /dev/null
rc=${PIPESTATUS[0]}
[ "$rc" = 1 ] && grep -q "couldn't write standard output: Broken pipe" "$work/err" ||
  { echo "long output into a closed pipe: exit code $rc"; cat "$work/err"; fail=1; }

# SIGTERM while an external solver runs and the output pipe is closed: the
# solver's group ends too.
mkdir "$work/solver"
cat > "$work/solver/sKizzo" <<SCRIPT
#!/usr/bin/env bash
echo \$\$ > "$work/solver.pid"
exec sleep 60
SCRIPT
chmod +x "$work/solver/sKizzo"
mkfifo "$work/out"
PATH="$work/solver:$bin:$PATH" TMPDIR="$work/tmp" "$vorn" --qbf-solver skizzo "$program" \
  > "$work/out" 2> /dev/null &
pid=$!
exec 4< "$work/out"
for _ in $(seq 1 500); do
  [ -s "$work/solver.pid" ] && break
  sleep 0.02
done
if [ -s "$work/solver.pid" ]; then
  exec 4<&-
  sleep 0.1
  kill -TERM "$pid"
  wait "$pid"
  solver=$(cat "$work/solver.pid")
  for _ in $(seq 1 100); do kill -0 "$solver" 2> /dev/null || break; sleep 0.02; done
  if kill -0 "$solver" 2> /dev/null; then
    echo "sigterm on closed pipe: solver $solver still runs"; kill -KILL "$solver"; fail=1
  fi
  [ -z "$(ls -A "$work/tmp")" ] || { echo "sigterm on closed pipe: left $(ls "$work/tmp")"; fail=1; }
else
  echo "sigterm on closed pipe: the solver did not start"; kill -KILL "$pid"; fail=1
fi
# The reader goes away while vorn prints nothing for long (it waits for a
# solver that sleeps): vorn notices within moments, not at its next write,
# and ends as that write would, solver and private folder included.
cat > "$work/solver/sKizzo" <<SCRIPT
#!/usr/bin/env bash
echo \$\$ > "$work/silent.pid"
exec sleep 60
SCRIPT
mkfifo "$work/silent"
PATH="$work/solver:$bin:$PATH" TMPDIR="$work/tmp" "$vorn" --qbf-solver skizzo "$program" \
  > "$work/silent" 2> "$work/err" &
pid=$!
exec 4< "$work/silent"
for _ in $(seq 1 500); do
  [ -s "$work/silent.pid" ] && break
  sleep 0.02
done
if [ -s "$work/silent.pid" ]; then
  head -1 <&4 > "$work/first"
  exec 4<&-
  # Expected within half a second; the bound only keeps a failure short.
  for _ in $(seq 1 250); do kill -0 "$pid" 2> /dev/null || break; sleep 0.02; done
  if kill -0 "$pid" 2> /dev/null; then
    echo "silent phase: vorn still runs 5 s after its reader went"; kill -KILL "$pid"; fail=1
  fi
  wait "$pid"
  rc=$?
  [ "$rc" = 1 ] && grep -q "couldn't write standard output: Broken pipe" "$work/err" ||
    { echo "silent phase: exit code $rc"; cat "$work/err"; fail=1; }
  [ "$(cat "$work/first")" = "Parsing <$program> done." ] ||
    { echo "silent phase: first line"; cat "$work/first"; fail=1; }
  solver=$(cat "$work/silent.pid")
  for _ in $(seq 1 100); do kill -0 "$solver" 2> /dev/null || break; sleep 0.02; done
  if kill -0 "$solver" 2> /dev/null; then
    echo "silent phase: solver $solver still runs"; kill -KILL "$solver"; fail=1
  fi
  [ -z "$(ls -A "$work/tmp")" ] || { echo "silent phase: left $(ls "$work/tmp")"; fail=1; }
else
  echo "silent phase: the solver did not start"; exec 4<&-; kill -KILL "$pid"; fail=1
fi
exit $fail
