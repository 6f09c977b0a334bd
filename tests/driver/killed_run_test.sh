#!/usr/bin/env bash
# vorn killed with SIGKILL while it waits for an external QBF solver: no
# signal of vorn's reaches the solver's process group then, yet the solver
# must end with it.
set -u
bin=$1 programs=$2
work=$(mktemp -d)
fail=0
solver=""
cleanup() {
  [ -n "$solver" ] && kill -KILL "$solver" 2> /dev/null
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

mkdir "$work/solver" "$work/tmp"
cat > "$work/solver/sKizzo" <<SCRIPT
#!/usr/bin/env bash
echo \$\$ > "$work/solver.pid"
exec sleep 300
SCRIPT
chmod +x "$work/solver/sKizzo"
PATH="$work/solver:$bin:$PATH" TMPDIR="$work/tmp" "$bin/vorn" --qbf-solver skizzo \
  "$programs/qbf_loop_recursion_safe.bp" > "$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 1500); do
  [ -s "$work/solver.pid" ] && break
  sleep 0.02
done
if [ -s "$work/solver.pid" ]; then
  solver=$(cat "$work/solver.pid")
  kill -KILL "$pid"
  wait "$pid" 2> /dev/null
  for _ in $(seq 1 250); do ended "$solver" && break; sleep 0.02; done
  if ended "$solver"; then
    solver=""
  else
    echo "solver $solver still runs after vorn was killed"; fail=1
  fi
else
  echo "the solver did not start"; cat "$work/out"; kill -KILL "$pid"; fail=1
fi
exit $fail
