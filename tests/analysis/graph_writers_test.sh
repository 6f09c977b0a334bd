#!/usr/bin/env bash
# For every fixture program that passes the semantic check, and every
# algorithm's pipeline: every Graphviz file the writers produce is accepted by
# dot, and the Bebop text of --pretty-print passes the semantic check again.
# For the pipeline fixtures (pipe_*), files named "*.pdf" become real PDF files
# (rendered by pdftoppm) next to their ".ps" files.
# With "SHARD COUNT" it checks only every COUNT-th program from the
# SHARD-th on (counting from 0), so that ctest can spread the programs.
set -u
bin_dir=$1 programs=$2 shard=${3:-0} shards=${4:-1}
export PATH="$bin_dir:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Programs are checked in parallel, each in a folder of its own; every failure
# is one "FAIL:" line of that program's log.
jobs=${VORN_TEST_JOBS:-$(( $(nproc 2>/dev/null || echo 2) / 2 ))}
[ "$jobs" -ge 1 ] || jobs=1
fail() { echo "FAIL: $*"; }

pipelines=("--algo sumqbf" "--algo bmc" "--algo concsat" "--algo ind" "--algo bdd" "--algo hybdd"
  "--algo hybdd --por car" "--algo tm" "--algo splitglobalscmc" "--algo ind --no-rebalance"
  "--algo sumqbf --unoptimize" "--algo bdd --unoptimize" "--algo sumqbf --inline" "--algo bmc --inline")
check_program() { # name: the program is $work/$name.bp
  local name=$1 pipeline index dir graph ran
  local out="$work/$name.d"
  local graphs=()
  # Most pipelines print the same Bebop text; each distinct text is checked once.
  local -A checkedTexts=()
  local text
  # Starting a process is dear on a loaded machine: one mkdir for all
  # folders, and no process per pipeline but the checker's own.
  local folders=()
  for ((index = 1; index <= ${#pipelines[@]}; index++)); do folders+=("$out/$index"); done
  mkdir -p "${folders[@]}"
  index=0
  for pipeline in "${pipelines[@]}"; do
    index=$((index + 1))
    dir="$out/$index"
    cd "$dir" || { fail "$name [$pipeline]: no folder $dir"; continue; }
    # shellcheck disable=SC2086
    vorn --no-stats --pretend $pipeline --call-graph cg.dot --print stmt.dot \
      --dom-tree dom.dot --block-tree block.dot --control --var-tree vartree.dot --var-set varset.dot \
      --pretty-print pretty.bp "$work/$name.bp" > stdout 2> stderr
    ran=$?
    cd "$work" || return 1
    if [ "$ran" != 0 ]; then
      # Inlining refuses recursive programs; that is not the writers' concern.
      grep -q "^runtime_error: error: recursive calls not allowed" "$dir/stderr" && continue
      # The BDD encodings refuse calls and thread statements; the writers ran before.
      if ! { [[ $pipeline =~ bdd|tm|splitglobalscmc ]] &&
             grep -qE "^runtime_error: .*not supported" "$dir/stderr"; }; then
        fail "$name [$pipeline]: vorn failed: $(cat "$dir/stderr")"
        continue
      fi
    elif [ -s "$dir/stderr" ]; then
      fail "$name [$pipeline]: unexpected standard error: $(cat "$dir/stderr")"
    fi
    for graph in cg stmt dom block vartree varset; do
      if [ -s "$dir/$graph.dot" ]; then graphs+=("$dir/$graph.dot"); else fail "$name [$pipeline]: $graph.dot missing"; fi
    done
    if [ -f "$dir/pretty.bp" ]; then
      IFS= read -r -d '' text < "$dir/pretty.bp"
      [ -n "${checkedTexts["t$text"]:-}" ] && continue
      checkedTexts["t$text"]=1
    fi
    if ! vorn --semanticcheck "$dir/pretty.bp" > "$dir/check.out" 2>&1; then
      fail "$name [$pipeline]: pretty-printed program fails the check: $(cat "$dir/check.out")"
    fi
  done
  # One dot run for all files of the program; on failure, find the culprits.
  if ! dot -Tcanon "${graphs[@]}" > /dev/null 2>&1; then
    for graph in "${graphs[@]}"; do
      dot -Tcanon "$graph" > /dev/null 2> "$out/dot.err" ||
        fail "$name: dot rejects ${graph#"$out/"}: $(cat "$out/dot.err")"
    done
  fi
  rm -rf "${out:?}"/[0-9]*

  # PDF conversion is slow; the pipeline fixtures cover it.
  [[ $name == pipe_* ]] || return 0
  dir="$out/pdf"
  rm -rf "$dir"; mkdir "$dir"
  if ! (cd "$dir" && vorn --no-stats --pretend --call-graph cg.pdf --print stmt.pdf --block-tree block.pdf \
        --dom-tree dom.pdf --var-tree vartree.pdf --var-set varset.pdf "$work/$name.bp" > stdout 2> stderr); then
    fail "$name [pdf]: vorn failed: $(cat "$dir/stderr")"
    return 0
  fi
  [ -s "$dir/stderr" ] && fail "$name [pdf]: unexpected standard error: $(cat "$dir/stderr")"
  for graph in cg stmt block; do
    [ "$(head -c 4 "$dir/$graph.pdf")" = "%PDF" ] || fail "$name [pdf]: $graph.pdf is no PDF"
    [ "$(head -c 2 "$dir/$graph.ps")" = "%!" ] || fail "$name [pdf]: $graph.ps is no PostScript"
    pdftoppm -r 10 -png -f 1 -l 1 "$dir/$graph.pdf" "$dir/$graph" > /dev/null 2>&1 ||
      fail "$name [pdf]: pdftoppm cannot render $graph.pdf"
  done
  # These three are never converted: the Graphviz text stays under the name.
  for graph in dom vartree varset; do
    [ "$(head -c 9 "$dir/$graph.pdf")" = "digraph G" ] || fail "$name [pdf]: $graph.pdf was converted"
    [ -e "$dir/$graph.ps" ] && fail "$name [pdf]: $graph.ps written"
  done
  return 0
}

checked=0
index=-1
for program in "$programs"/*.bp; do
  index=$((index + 1))
  [ $((index % shards)) -eq "$shard" ] || continue
  name=$(basename "$program" .bp)
  cp "$program" "$work/$name.bp"
  vorn --semanticcheck "$work/$name.bp" > /dev/null 2>&1 || continue
  checked=$((checked + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  check_program "$name" > "$work/$name.log" 2>&1 &
done
wait
cat "$work"/*.log 2> /dev/null
[ "$checked" -gt 0 ] || fail "no program passed the semantic check"
failures=$(cat "$work"/*.log 2> /dev/null | grep -c '^FAIL:')
[ "$checked" -gt 0 ] || failures=$((failures + 1))
echo "$checked programs checked, $failures failures"
[ "$failures" -eq 0 ]
