#!/usr/bin/env bash
# Interrupts vorn while it waits to open its input (a FIFO without a writer):
# "\nInterrupted...\n", the statistics table unless --no-stats, and the signal
# number as exit code. Also checks the banner of a bare "vorn".
set -u
vorn=$1/vorn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# Waits until the process blocks opening the FIFO (after the options are
# parsed); the run works in a thread of its own, so every thread is looked at.
wait_for_open() {
  local pid=$1 i task
  for i in $(seq 1 1000); do
    for task in /proc/$pid/task/*; do
      if [ "$(cat "$task/wchan" 2>/dev/null)" = wait_for_partner ] ||
         [ "$(cut -d' ' -f1 "$task/syscall" 2>/dev/null)" = 257 ]; then
        return 0
      fi
    done
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

interrupt() {
  local name=$1 signal=$2 expected_rc=$3 table=$4
  shift 4
  rm -f "$work/input.bp"
  mkfifo "$work/input.bp"
  "$vorn" "$@" "$work/input.bp" > "$work/out" 2> "$work/err" &
  local pid=$!
  if ! wait_for_open "$pid"; then
    echo "$name: vorn did not reach the open step"; fail=1; kill -KILL "$pid" 2>/dev/null; return
  fi
  kill "-$signal" "$pid"
  wait "$pid"
  local rc=$?
  [ "$rc" = "$expected_rc" ] || { echo "$name: exit code $rc, expected $expected_rc"; fail=1; }
  [ -s "$work/err" ] && { echo "$name: unexpected stderr:"; cat "$work/err"; fail=1; }
  if [ "$table" = yes ]; then
    if [ "$(head -c 16 "$work/out")" != $'\nInterrupted...' ] ||
       [ "$(sed -n 3p "$work/out")" != "====================[ Problem Statistics ]=====================" ] ||
       [ "$(wc -l < "$work/out")" != 68 ] ||
       [ "$(tail -n 1 "$work/out")" != "===============================================================" ]; then
      echo "$name: unexpected stdout:"; cat "$work/out"; fail=1
    fi
  elif [ "$(cat "$work/out"; echo x)" != $'\nInterrupted...\nx' ]; then
    echo "$name: unexpected stdout:"; cat "$work/out"; fail=1
  fi
}

interrupt sigint INT 2 yes
interrupt sigint-no-stats INT 2 no --no-stats
interrupt sigterm TERM 15 yes --algo bdd
interrupt sighup HUP 1 no --no-stats

# A bare "vorn": the 327-character banner, the help text and an empty line.
"$vorn" > "$work/out" 2> "$work/err"
rc=$?
[ "$rc" = 1 ] || { echo "banner: exit code $rc"; fail=1; }
[ -s "$work/err" ] && { echo "banner: unexpected stderr"; fail=1; }
if [ "$(head -c 327 "$work/out" | tail -c 2 | od -An -c | tr -d ' ')" != '\n\n' ] ||
   [ "$(sed -n 2p "$work/out" | wc -c)" != 65 ] ||
   [ "$(sed -n 8p "$work/out")" != "Allowed options:" ] ||
   [ "$(tail -c 2 "$work/out" | od -An -c | tr -d ' ')" != '\n\n' ]; then
  echo "banner: unexpected stdout:"; head -10 "$work/out"; fail=1
fi
exit $fail
