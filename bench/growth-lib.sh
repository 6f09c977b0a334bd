# Sourced by the growth benches: turns one run's "/usr/bin/time -f '%U %S %e
# %M'" record into cpu seconds, elapsed seconds, peak memory and the growth
# over the previous size of the same series (- for the first).
# growth_row TIME-FILE: sets seconds, elapsed, memory, growth_time and
# growth_memory, and keeps this row in previous_time and previous_memory
# (a series starts with both empty; callers declare them local).
growth_row() {
  local user system
  read -r user system elapsed memory < <(tail -1 "$1")
  seconds=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
  growth_time=- growth_memory=-
  if [ -n "$previous_time" ]; then
    growth_time=$(awk -v a="$seconds" -v b="$previous_time" 'BEGIN { printf "%.1f", (b > 0.01 ? a / b : 0) }')
    growth_memory=$(awk -v a="$memory" -v b="$previous_memory" 'BEGIN { printf "%.1f", a / b }')
  fi
  previous_time=$seconds previous_memory=$memory
}
