#!/usr/bin/env bash
# Hostile input, written at run time: operator chains and nestings as deep as
# the input is long must not overflow the stack in any pipeline, nesting past
# the parser's stack gets its error, and chained conditional expressions
# (each condition shared by two branches) stay linear in every pipeline.
# The sizes overflowed the stack before (the nested ones under the sanitizers).
# With "small-stack OPERATOR N" it runs only the check below on a chain of N
# operands of OPERATOR.
set -u
bin_dir=$1
mode=${2:-}
export PATH="$bin_dir:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# program NAME KIND N [call]: main assigns g a deep expression over h, then
# asserts g | !h; with "call" it calls f first, so that --inline has work.
program() {
  local name=$1 kind=$2 n=$3 call=${4:-}
  python3 - "$kind" "$n" "$call" > "$work/$name.bp" <<'PY'
import sys
kind, n, call = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "call"
if kind == "ifs":
    body = " if h then\n" * n + " g := h;\n" + " fi\n" * n
elif kind == "whiles":
    body = " while h do\n" * n + " g := h;\n" + " od\n" * n
elif kind == "parens":
    body = " g := " + "(" * n + "h" + ")" * n + ";\n"
elif kind == "ternary":
    body = " g := " + "h ? g : " * n + "h;\n"
else:
    body = " g := " + (" %s " % kind).join(["h"] * n) + ";\n"
callee = "void f() begin\n skip;\nend\n" if call else ""
body = (" f();\n" if call else "") + body
sys.stdout.write("decl g, h;\n" + callee + "void main() begin\n" + body + " assert(g | !h);\nend\n")
PY
}

# check NAME RC VERDICT ARGS...: exit code RC, the verdict line (or nothing),
# nothing on standard error for RC 0.
check() {
  local name=$1 rc=$2 verdict=$3
  shift 3
  (cd "$work" && timeout 120 vorn --no-stats "$@" "$name.bp" > "$name.out" 2> "$name.err")
  local got=$?
  if [ "$got" != "$rc" ]; then
    fail "$name [$*]: exit code $got, expected $rc: $(tail -c 300 "$work/$name.err")"
  elif [ "$rc" = 0 ] && [ -s "$work/$name.err" ]; then
    fail "$name [$*]: unexpected standard error: $(tail -c 300 "$work/$name.err")"
  elif [ -n "$verdict" ] && ! grep -qx "$verdict" "$work/$name.out"; then
    fail "$name [$*]: no line \"$verdict\""
  fi
}

ok="VERIFICATION SUCCESSFUL"
failed="VERIFICATION FAILED"
writers=(--pretend --pretty-print pretty.bp --print stmt.dot --dom-tree dom.dot --block-tree block.dot
  --var-tree vartree.dot --var-set varset.dot --call-graph cg.dot --control)

# The walks on the process's own stack of 8 MB: none may depend on the large
# stack that main reserves. A chain of N operands of one binary operator
# through the main pipelines and the program writers.
small_stack() {
  (
    failures=0
    ulimit -s 8192
    export VORN_TEST_PROCESS_STACK=1
    check "$@"
    exit "$failures"
  )
  failures=$((failures + $?))
}
if [ "$mode" = small-stack ]; then
  operator=$3
  program chain "$operator" "$4" call
  verdict="$ok"
  [[ $operator == '^' || $operator == '!=' ]] && verdict="$failed" # an even number of operands
  # The BDD runners need the call inlined; that also walks the inliner.
  for pipeline in "--qbf-solver qelim --trace" "--algo ind" "--algo concsat" "--algo bdd --inline" \
    "--algo hybdd --inline"; do
    # shellcheck disable=SC2086
    small_stack chain 0 "$verdict" $pipeline
  done
  # The bounded runner prints the program; the writers come before it.
  small_stack chain 0 "" --algo bmc --print stmt.dot --pretty-print pretty.bp
  [ "$failures" = 0 ] || exit 1
  echo "all small-stack checks passed"
  exit 0
fi

program implies '=>' 30000
check implies 0 "$ok" --qbf-solver qelim
check implies 0 "" --algo bmc
check implies 0 "" "${writers[@]}"
program equal '=' 100000
check equal 0 "$ok"
program xor '^' 100000 # an even number of operands: h = T makes g false
check xor 0 "$failed" --algo concsat
program differ '!=' 100000
check differ 0 "$failed" --inline
program long_xor '^' 1000000
check long_xor 0 "" --semanticcheck
program ifs ifs 3300
check ifs 0 "" --semanticcheck
program whiles whiles 3300
check whiles 0 "" "${writers[@]}"
# Deeper than the parser's stack: its error, never a crash.
program parens parens 20000
check parens 1 ""
grep -q "memory exhausted" "$work/parens.err" && grep -q "error during parse!" "$work/parens.err" ||
  fail "parens: no \"memory exhausted\" parse error: $(cat "$work/parens.err")"

# 40 chained conditional expressions: a walk per occurrence of the shared
# conditions takes 2^40 steps. The bounded runner's program print and the
# graph writers spell expressions out as trees, so they stay out.
program ternary ternary 40
for pipeline in "" "--qbf-solver qelim" "--algo bmc --no-rebalance" "--algo ind" "--algo concsat" "--algo bdd" \
  "--algo hybdd" "--algo tm" "--algo splitglobalscmc" "--inline" "--algo ind --inline" "--unoptimize"; do
  verdict="$ok"
  [[ $pipeline =~ bmc|tm ]] && verdict=""
  # shellcheck disable=SC2086
  check ternary 0 "$verdict" $pipeline
done

# Text output stays linear too: the writers print a conditional value whose
# condition is not a leaf back as a conditional. The printed program reads
# back and verifies the same.
check ternary 0 "" --pretend --print stmt.dot --pretty-print pretty.bp
check ternary 0 "" --algo bmc
for file in stmt.dot pretty.bp ternary.out; do
  size=$(stat -c %s "$work/$file")
  [ "$size" -lt 100000 ] || fail "ternary: $file has $size bytes"
done
cp "$work/pretty.bp" "$work/ternary_reread.bp"
check ternary_reread 0 "$ok"

# Each shape the factories give a conditional value (a conjunction, a
# disjunction with T, a negation, an implication as the condition) printed
# and read back: a wrong text breaks the assertions.
cat > "$work/shapes.bp" <<'BP'
decl a, b, c, d, x, y, z, w;
bool<1> f() begin
  return a;
end
void main() begin
  a, b, c, d := *, *, *, *;
  x := (a & b) ? c : d;
  y := (a | b) ? T : d;
  z := !(a = b) ? c & d : d;
  w := (a => b) ? c : (c & d);
  _ := f();
  assert(x = (((a & b) & c) | (!(a & b) & d)));
  assert(y = ((a | b) | d));
  assert(z = (((a != b) & (c & d)) | ((a = b) & d)));
  assert(w = (((!a | b) & c) | ((a & !b) & (c & d))));
end
BP
check shapes 0 "$ok" --qbf-solver qelim
for pipeline in "" "--inline"; do
  # shellcheck disable=SC2086
  check shapes 0 "" --pretend $pipeline --pretty-print shapes_pretty.bp
  cp "$work/shapes_pretty.bp" "$work/shapes_reread.bp"
  check shapes_reread 0 "$ok" --qbf-solver qelim
done

[ "$failures" = 0 ] || exit 1
echo "all deep-input checks passed"
