#!/usr/bin/env bash
# Output collected for a file or a pipe is never held for long: lines printed
# before a long external solver call reach a file while the call runs, and a
# reader that stops early ends the run at the next write, not at its end.
# Nothing here is timed: each check waits for an event that the run itself
# would only bring about much later (when the solver returns).
set -u
bin=$1 programs=$2
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
program=$programs/qbf_loop_recursion_safe.bp
mkdir "$work/solver" "$work/tmp"

# stand_in SECONDS: each solver call is counted, waits, then answers.
stand_in() {
  cat > "$work/solver/sKizzo" <<SCRIPT
#!/usr/bin/env bash
echo call >> "$work/calls"
sleep $1
exec "$bin/sKizzo" "\$@"
SCRIPT
  chmod +x "$work/solver/sKizzo"
  rm -f "$work/calls"
}

# Into a file: the first lines arrive while the first solver call still runs.
stand_in 120
PATH="$work/solver:$bin:$PATH" TMPDIR="$work/tmp" "$bin/vorn" --no-stats --qbf-solver skizzo "$program" \
  > "$work/out" 2> "$work/err" &
pid=$!
for _ in $(seq 1 1000); do
  grep -q '^Parsing' "$work/out" && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.02
done
if ! grep -q '^Parsing' "$work/out"; then
  echo "into a file: no line arrived while the solver ran"; fail=1
elif [ "$(wc -l < "$work/calls")" != 1 ]; then
  echo "into a file: the solver call had ended"; fail=1
fi
kill -TERM "$pid"
wait "$pid"
pid=""

# Into a pipe whose reader stops after one line: the run ends with the write
# error during the second of three solver calls (one slow call would end
# the run when the first line reaches the reader).
stand_in 3
PATH="$work/solver:$bin:$PATH" TMPDIR="$work/tmp" "$bin/vorn" --no-stats --qbf-solver skizzo "$program" \
  2> "$work/err" | head -1 > "$work/first"
rc=${PIPESTATUS[0]}
[ "$(cat "$work/first")" = "Parsing <$program> done." ] || { echo "pipe: first line $(cat "$work/first")"; fail=1; }
[ "$rc" = 1 ] && grep -q "couldn't write standard output: Broken pipe" "$work/err" ||
  { echo "pipe: exit code $rc"; cat "$work/err"; fail=1; }
calls=$(wc -l < "$work/calls")
[ "$calls" -lt 3 ] || { echo "pipe: the run went on to solver call $calls after its reader had stopped"; fail=1; }
[ -z "$(ls -A "$work/tmp")" ] || { echo "pipe: left $(ls "$work/tmp")"; fail=1; }
exit $fail
