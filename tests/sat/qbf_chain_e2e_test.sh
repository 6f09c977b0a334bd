#!/usr/bin/env bash
# End-to-end checks of the QBF solver chain that fixture files can't express:
# the CSV files of --save-qbf-statistics, the exchange files under a
# --temp-path holding a blank and a ';', fake external solvers (verdict among
# other lines, verdict on stderr with a carriage return, a mute QuBE), the
# timing files of --skizzo-vs-qelim and an interrupt while a solver runs.
# Usage: qbf_chain_e2e_test.sh BIN_DIR PROGRAMS_DIR
set -u
bin_dir=$1 programs=$2
vorn=$bin_dir/vorn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
export PATH="$bin_dir:$PATH"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/run" "$work/fake"
cp "$programs/qbf_loop_recursion_safe.bp" "$programs/qbf_loop_counter_unsafe.bp" "$work/run/"
cd "$work/run" || exit 2

failed() { echo "$1"; fail=1; }

# Runs vorn in $work/run; stdout/stderr in $work/out, $work/err; sets rc.
run() {
  "$vorn" "$@" > "$work/out" 2> "$work/err" < /dev/null
  rc=$?
}

# The fixture's expected stdout for the same run.
expect_fixture_out() {
  local name=$1 fixture=$2
  [ "$rc" = 0 ] || failed "$name: exit code $rc"
  [ -s "$work/err" ] && { failed "$name: unexpected stderr:"; cat "$work/err"; }
  diff -u "$programs/$fixture.out" "$work/out" > "$work/diff" ||
    { failed "$name: stdout differs from $fixture.out:"; cat "$work/diff"; }
}

# Rows of one CSV file without their time column, header kept.
csv_sizes() { sed -E '2,$s/^[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?,/TIME,/' "$1"; }

# --- --save-qbf-statistics: header once per run, one row per solver call ----
# The safe program asks two true questions (one more is a cache hit, which
# writes no row) and one false one. Old contents are replaced.
for solver in skizzo qelim; do
  printf 'old row\n' > qbf_statistics_sat.csv
  rm -f qbf_statistics_unsat.csv
  run --no-stats --save-qbf-statistics --qbf-solver $solver qbf_loop_recursion_safe.bp
  [ "$rc" = 0 ] || failed "statistics $solver: exit code $rc"
  tail -n 1 "$work/out" | grep -qx 'VERIFICATION SUCCESSFUL' || failed "statistics $solver: no verdict"
  [ "$(csv_sizes qbf_statistics_sat.csv)" = $'Zeit,Literale,Klauseln\nTIME,6,14\nTIME,8,21' ] ||
    { failed "statistics $solver: qbf_statistics_sat.csv:"; cat qbf_statistics_sat.csv; }
  [ "$(csv_sizes qbf_statistics_unsat.csv)" = $'Zeit,Literale,Klauseln\nTIME,8,21' ] ||
    { failed "statistics $solver: qbf_statistics_unsat.csv:"; cat qbf_statistics_unsat.csv; }
done
rm -f qbf_statistics_*.csv
run --no-stats qbf_loop_recursion_safe.bp
[ -e qbf_statistics_sat.csv ] && failed "statistics: file written without --save-qbf-statistics"

# --- --temp-path with a blank and a ';' ------------------------------------
# The path is handed over whole: the files land in that directory, the solver
# sees it as one argument, and nothing after the ';' is run.
cat > "$work/fake/logging-skizzo" <<'EOF'
#!/usr/bin/env bash
printf '%s|%s\n' "$#" "$*" >> "$FAKE_LOG"
exec sKizzo "$@"
EOF
chmod +x "$work/fake/logging-skizzo"
export FAKE_LOG=$work/solver.log
temp="$work/temp dir;touch INJECTED"
mkdir "$temp"
rm -f "$FAKE_LOG"
run --no-stats --skizzo "$work/fake/logging-skizzo" --temp-path "$temp" qbf_loop_recursion_safe.bp
expect_fixture_out "temp-path skizzo" qbf_safe_skizzo
[ -f "$temp/skizzo.qdimacs" ] || failed "temp-path skizzo: no skizzo.qdimacs"
grep -qx 'The instance evaluates to TRUE.' "$temp/skizzo.out" 2>/dev/null ||
  failed "temp-path skizzo: skizzo.out lacks the last verdict"
# Three calls reach the solver (the fourth question is a cache hit).
[ "$(cat "$FAKE_LOG" 2>/dev/null)" = "$(printf '1|%s\n1|%s\n1|%s' "$temp/skizzo.qdimacs" "$temp/skizzo.qdimacs" "$temp/skizzo.qdimacs")" ] ||
  { failed "temp-path skizzo: solver arguments:"; cat "$FAKE_LOG"; }
run --no-stats --qbf-solver qube --temp-path "$temp" qbf_loop_recursion_safe.bp
expect_fixture_out "temp-path qube" qbf_safe_qube
[ -f "$temp/qube.qdimacs" ] || failed "temp-path qube: no qube.qdimacs"
grep -qx 's cnf 1' "$temp/qube.out" 2>/dev/null || failed "temp-path qube: qube.out lacks the last verdict"
found=$(find "$work" -name INJECTED)
[ -z "$found" ] || failed "temp-path: a command after ';' ran: $found"
[ -z "$(ls -A "$TMPDIR")" ] || failed "temp-path: private temporary files left: $(ls -A "$TMPDIR")"

# --- Verdict lines --------------------------------------------------------
# Only the whole line counts and the first one decides; the solver's stderr
# goes to the same file and a trailing carriage return is dropped.
cat > "$work/fake/chatty-skizzo" <<'EOF'
#!/usr/bin/env bash
verdict=$(sKizzo "$@")
echo "The instance evaluates to FALSE"
echo " The instance evaluates to FALSE."
echo "the instance evaluates to false."
echo "$verdict"
case $verdict in
  *TRUE.) echo "The instance evaluates to FALSE." ;;
  *) echo "The instance evaluates to TRUE." ;;
esac
EOF
cat > "$work/fake/stderr-crlf-skizzo" <<'EOF'
#!/usr/bin/env bash
verdict=$(sKizzo "$@")
printf 'c sKizzo\r\n%s\r\n' "$verdict" >&2
EOF
chmod +x "$work/fake/chatty-skizzo" "$work/fake/stderr-crlf-skizzo"
for fake in chatty-skizzo stderr-crlf-skizzo; do
  run --no-stats --skizzo "$work/fake/$fake" qbf_loop_recursion_safe.bp
  expect_fixture_out "$fake safe" qbf_safe_skizzo
  run --no-stats --skizzo "$work/fake/$fake" qbf_loop_counter_unsafe.bp
  expect_fixture_out "$fake unsafe" qbf_unsafe_skizzo
done

# --- --skizzo-vs-qelim: both solvers on every question, no cache ----------
rm -f skizzo.times qelim.times
run --no-stats --skizzo-vs-qelim qbf_loop_recursion_safe.bp
[ "$rc" = 0 ] || failed "skizzo-vs-qelim: exit code $rc"
tail -n 1 "$work/out" | grep -qx 'VERIFICATION SUCCESSFUL' || failed "skizzo-vs-qelim: no verdict"
grep -q 'in cache' "$work/out" && failed "skizzo-vs-qelim: cache used"
grep -q 'Warning' "$work/out" && failed "skizzo-vs-qelim: solvers disagree"
[ "$(grep -c -E '^Running sKizzo\.\.\.[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?$' "$work/out")" = 4 ] ||
  failed "skizzo-vs-qelim: expected four timed sKizzo runs"
for file in skizzo.times qelim.times; do
  [ "$(sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?,/TIME,/' $file 2>/dev/null)" = \
    $'TIME,6,14\nTIME,6,14\nTIME,8,21\nTIME,8,21' ] || { failed "skizzo-vs-qelim: $file:"; cat $file; }
done
# A sKizzo that always answers true disagrees on the false question; its
# answer is the one used.
printf '#!/bin/sh\necho "The instance evaluates to TRUE."\n' > "$work/fake/true-skizzo"
chmod +x "$work/fake/true-skizzo"
run --no-stats --skizzo-vs-qelim --skizzo "$work/fake/true-skizzo" qbf_loop_counter_unsafe.bp
[ "$rc" = 0 ] || failed "skizzo-vs-qelim disagreeing: exit code $rc"
grep -A1 -x "Warning: skizzo and qelim don't agree!!!" "$work/out" | tail -n 1 | grep -qx 'Fixpoint found' ||
  { failed "skizzo-vs-qelim disagreeing: no warning before 'Fixpoint found':"; cat "$work/out"; }

# --- A mute QuBE (found first on the search path) --------------------------
mkdir -p "$work/mute"
printf '#!/bin/sh\nexit 0\n' > "$work/mute/QuBE"
chmod +x "$work/mute/QuBE"
PATH="$work/mute:$PATH" run --no-stats --qbf-solver qube qbf_loop_counter_unsafe.bp
[ "$rc" = 1 ] || failed "mute QuBE: exit code $rc, expected 1"
[ "$(cat "$work/err")" = "runtime_error: QuBE failed: unknown result" ] ||
  { failed "mute QuBE: stderr:"; cat "$work/err"; }
tail -n 1 "$work/out" | grep -qx 'Running QuBE, 8 variables, 17 clauses' ||
  { failed "mute QuBE: stdout does not end at the solver call:"; tail -n 3 "$work/out"; }
PATH="$work/mute:$PATH" run --no-stats --qbf-solver qube --ignore-qbf-error qbf_loop_counter_unsafe.bp
[ "$rc" = 0 ] || failed "mute QuBE ignored: exit code $rc"
# The real run's output with the message after the solver call.
sed '/^Running QuBE, 8 variables, 17 clauses$/a QuBE failed... ignored' "$programs/qbf_unsafe_qube.out" |
  diff -u - "$work/out" > "$work/diff" || { failed "mute QuBE ignored: stdout:"; cat "$work/diff"; }
[ -z "$(ls -A "$TMPDIR")" ] || failed "mute QuBE: private temporary files left: $(ls -A "$TMPDIR")"

# --- Interrupt while the solver runs ---------------------------------------
# The solver's process group is ended with the checker and the private
# exchange directory goes away.
cat > "$work/fake/slow-skizzo" <<'EOF'
#!/usr/bin/env bash
echo $$ > "$FAKE_PID"
exec sleep 300
EOF
chmod +x "$work/fake/slow-skizzo"
export FAKE_PID=$work/solver.pid
rm -f "$FAKE_PID"
"$vorn" --no-stats --skizzo "$work/fake/slow-skizzo" qbf_loop_recursion_safe.bp > "$work/out" 2> "$work/err" < /dev/null &
pid=$!
for _ in $(seq 1 1000); do
  [ -s "$FAKE_PID" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
if [ ! -s "$FAKE_PID" ]; then
  failed "interrupt: the solver did not start"; kill -KILL "$pid" 2>/dev/null; wait "$pid"
else
  solver=$(cat "$FAKE_PID")
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  [ "$rc" = 15 ] || failed "interrupt: exit code $rc, expected 15"
  for _ in $(seq 1 500); do
    kill -0 "$solver" 2>/dev/null || break
    sleep 0.01
  done
  if kill -0 "$solver" 2>/dev/null; then
    failed "interrupt: the solver outlived the checker"; kill -KILL "$solver"
  fi
  [ -z "$(ls -A "$TMPDIR")" ] || failed "interrupt: private temporary files left: $(ls -A "$TMPDIR")"
fi

# --- the stand-ins themselves ---------------------------------------------
# One prefix line per variable, as the engine writes them: joining the lines
# of one quantifier must keep the alternation (x = y is true under a x e y and
# false under e y a x), also across a line holding two variables; a file name
# starting with "-" is a file, not an option.
printf 'p cnf 2 2\na 1 0\ne 2 0\n1 -2 0\n-1 2 0\n' > forall-exists.qdimacs
printf 'p cnf 2 2\ne 2 0\na 1 0\n1 -2 0\n-1 2 0\n' > exists-forall.qdimacs
printf 'p cnf 4 3\na 1 0\ne 2 0\ne 3 4 0\n1 -2 0\n-1 2 0\n3 4 0\n' > -joined.qdimacs
for case in "forall-exists.qdimacs:TRUE:1" "exists-forall.qdimacs:FALSE:0" "-joined.qdimacs:TRUE:1"; do
  IFS=: read -r file skizzo qube <<<"$case"
  [ "$(sKizzo "$file")" = "The instance evaluates to $skizzo." ] || failed "stand-in sKizzo on $file"
  [ "$(QuBE "$file")" = "s cnf $qube" ] || failed "stand-in QuBE on $file"
done

exit $fail
