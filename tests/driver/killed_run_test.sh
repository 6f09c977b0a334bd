#!/usr/bin/env bash
# vorn killed with SIGKILL while it waits for an external QBF solver: no
# signal of vorn's reaches the solver's process group then, yet the solver,
# everything it started and vorn's own helper process must end with vorn, and
# vorn's private folder must go. The same when the solver dies and vorn ends
# with the error.
set -u
bin=$1 programs=$2
work=$(mktemp -d)
fail=0
left=""
cleanup() {
  local process
  for process in $left; do kill -KILL "$process" 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# ended PID: gone, or a zombie that its new parent has not reaped yet.
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 0
  case ${stat##*) } in Z* | X*) return 0 ;; esac
  return 1
}

# Every process below PID.
descendants() {
  local table frontier=$1 found="" next process
  table=$(ps -e -o pid=,ppid=)
  while [ -n "$frontier" ]; do
    next=""
    for process in $frontier; do
      next="$next $(awk -v parent="$process" '$2 == parent { print $1 }' <<< "$table")"
    done
    frontier=$(echo $next)
    found="$found $frontier"
  done
  echo $found
}

# run NAME HOW BODY: a stand-in sKizzo runs BODY (which writes its pid to
# $ready once what it starts runs); then vorn is ended HOW (vorn: SIGKILL to
# vorn, solver: SIGKILL to the solver). Within a few seconds none of vorn's
# processes may be left, nor anything in its temporary folder.
run() {
  local name=$1 how=$2 body=$3
  rm -rf "$work/solver" "$work/tmp" "$work/ready"
  mkdir "$work/solver" "$work/tmp"
  printf '#!/usr/bin/env bash\nready=%q\n%s\n' "$work/ready" "$body" > "$work/solver/sKizzo"
  chmod +x "$work/solver/sKizzo"
  PATH="$work/solver:$bin:$PATH" TMPDIR="$work/tmp" "$bin/vorn" --qbf-solver skizzo \
    "$programs/qbf_loop_recursion_safe.bp" > "$work/out" 2> "$work/err" &
  local pid=$! processes process rc
  for _ in $(seq 1 1500); do
    [ -s "$work/ready" ] && break
    sleep 0.02
  done
  if [ ! -s "$work/ready" ]; then
    echo "$name: the solver did not start"; cat "$work/out" "$work/err"
    kill -KILL "$pid"; fail=1; return
  fi
  processes=$(descendants "$pid")
  case $how in
    vorn) kill -KILL "$pid" ;;
    solver) kill -KILL "$(cat "$work/ready")" ;;
  esac
  wait "$pid" 2> /dev/null
  rc=$?
  if [ "$how" = solver ]; then
    [ "$rc" = 1 ] && grep -q "^runtime_error: sKizzo failed: killed by signal 9$" "$work/err" ||
      { echo "$name: exit code $rc"; cat "$work/err"; fail=1; }
  fi
  local deadline=$((SECONDS + 5)) running
  while :; do
    running=""
    for process in $processes; do ended "$process" || running="$running $process"; done
    [ -z "$running" ] && [ -z "$(ls -A "$work/tmp")" ] && break
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.02
  done
  if [ -n "$running" ]; then
    echo "$name: still running:$running"; ps -o pid,ppid,pgid,args -p "$(echo $running | tr ' ' ,)"
    left="$left $running"; fail=1
  fi
  [ -z "$(ls -A "$work/tmp")" ] || { echo "$name: left $(ls -R "$work/tmp")"; fail=1; }
}

# A solver that is the program itself.
run exec vorn 'echo $$ > "$ready"; exec sleep 300'
# A script whose own children keep running after the script is gone, one
# of them deaf to SIGTERM, with a folder of its own in vorn's (beside the
# QDIMACS file).
run children vorn 'mkdir "${1%/*}/scratch" && touch "${1%/*}/scratch/f"
sleep 300 & (trap "" TERM; sleep 300) & echo $$ > "$ready"; wait'
# The solver dies: vorn ends with the error, and what the solver started ends too.
run solver-died solver 'sleep 300 & echo $$ > "$ready"; wait'
exit $fail
