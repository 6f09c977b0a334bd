# Sourced by the Karp-Miller benches with their arguments
# ([vorn binary] [baseline vorn binary]) after setting default_limit: sets
# vorn, baseline, limit (SECONDS_LIMIT, else default_limit) and a scratch
# folder work, removed on exit.
vorn=${1:-build/bin/vorn}
baseline=${2:-}
limit=${SECONDS_LIMIT:-$default_limit}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# km_run BINARY PROGRAM THREADS [OPTION...]: one run of PROGRAM under
# --algo splitglobalscmc OPTION... --karp-miller --parallel THREADS, bounded
# by $limit seconds, with scratch files in $work. Prints "verdict seconds
# memory steps" (user seconds, peak KiB, the last step number), or
# "timeout - - -" when the run was stopped or failed.
km_run() {
  local binary=$1 program=$2 threads=$3
  shift 3
  if /usr/bin/time -f "%U %M" -o "$work/time" timeout "$limit" "$binary" --no-stats --algo splitglobalscmc \
    "$@" --karp-miller --parallel "$threads" "$program" > "$work/out" 2>&1; then
    local verdict steps seconds memory
    verdict=$(grep -o 'VERIFICATION [A-Z]*' "$work/out" | tail -1 | cut -d' ' -f2)
    steps=$(grep -o '^Model diameter = [0-9]*' "$work/out" | cut -d' ' -f4)
    read -r seconds memory < <(tail -1 "$work/time")
    echo "${verdict:-none} $seconds $memory ${steps:--}"
  else
    echo "timeout - - -"
  fi
}
