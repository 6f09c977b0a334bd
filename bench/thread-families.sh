#!/usr/bin/env bash
# Prints a Boolean program of one N-thread family, safe variant, for N
# identical threads of its first function (run with --parallel N; no calls):
#   mutex    - a lock taken by test-and-set in an atomic section, a critical
#              section asserting mutual exclusion, in a loop
#   ticket   - a ticket lock: take a ticket atomically, wait until served,
#              critical section, serve the next ticket (3-bit counters, N <= 7)
#   prodcons - each round a thread produces into or consumes from a buffer of
#              two places; the fill level never exceeds two
#   barrier  - a sense-reversing barrier counting arrivals (N-sized counter);
#              no thread passes before all have arrived
# Usage: bench/thread-families.sh FAMILY N
set -euo pipefail
family=$1 n=$2
[ "$n" -ge 1 ] || { echo "N must be at least 1" >&2; exit 1; }

bits() { # width of a counter holding 0..$1
  local w=1
  while [ $((1 << w)) -le "$1" ]; do w=$((w + 1)); done
  echo "$w"
}

# Expression "v == value" over bits v0..v(w-1).
equals() { # name width value
  local out="" i
  for ((i = 0; i < $2; i++)); do
    [ -n "$out" ] && out+=" & "
    if (( ($3 >> i) & 1 )); then out+="$1$i"; else out+="!$1$i"; fi
  done
  echo "$out"
}

# Parallel assignment "v := v + 1" (mod 2^w).
increment() { # name width
  local lhs="" rhs="" carry="" i
  for ((i = 0; i < $2; i++)); do
    [ -n "$lhs" ] && lhs+=", " && rhs+=", "
    lhs+="$1$i"
    if [ $i -eq 0 ]; then rhs+="!$10"; carry="$10"; else rhs+="$1$i != ($carry)"; carry+=" & $1$i"; fi
  done
  echo "$lhs := $rhs;"
}

declare_bits() { # name width
  local out="" i
  for ((i = 0; i < $2; i++)); do [ -n "$out" ] && out+=", "; out+="$1$i"; done
  echo "$out"
}

case $family in
mutex)
  cat <<'P'
decl lock, inside;
void main()
begin
  while (*) do
    atomic_begin; assume(!lock); lock := T; atomic_end;
    assert(!inside);
    inside := T;
    inside := F;
    lock := F;
  od
end
P
  ;;
ticket)
  [ "$n" -le 7 ] || { echo "ticket: N must be at most 7" >&2; exit 1; }
  w=3
  echo "decl $(declare_bits next $w), $(declare_bits serving $w), inside;"
  echo "void main()"
  echo "begin"
  echo "  decl $(declare_bits my $w);"
  echo "  while (*) do"
  my=$(declare_bits my $w) nx=$(declare_bits next $w)
  echo "    atomic_begin; $my := $nx; $(increment next $w) atomic_end;"
  match=""
  for ((i = 0; i < w; i++)); do [ -n "$match" ] && match+=" & "; match+="my$i = serving$i"; done
  echo "    assume($match);"
  echo "    assert(!inside);"
  echo "    inside := T;"
  echo "    inside := F;"
  echo "    atomic_begin; $(increment serving $w) atomic_end;"
  echo "  od"
  echo "end"
  ;;
prodcons)
  cat <<'P'
decl c0, c1, item0, item1;
void main()
begin
  decl mine;
  while (*) do
    if (*) then
      mine := *;
      atomic_begin;
      assume(!c1);
      if c0 then item1 := mine; else item0 := mine; fi
      c0, c1 := !c0, c0;
      atomic_end;
    else
      atomic_begin;
      assume(c0 | c1);
      if c1 then mine := item1; else mine := item0; fi
      c0, c1 := c1, F;
      atomic_end;
    fi
    assert(!(c0 & c1));
  od
end
P
  ;;
barrier)
  w=$(bits "$n")
  echo "decl $(declare_bits count $w), sense;"
  echo "void main()"
  echo "begin"
  echo "  decl mysense;"
  echo "  while (*) do"
  echo "    mysense := !mysense;"
  echo "    atomic_begin;"
  echo "    $(increment count $w)"
  echo "    if $(equals count "$w" "$n") then $(declare_bits count $w) := $(for ((i = 0; i < w; i++)); do [ $i -gt 0 ] && printf ', '; printf 'F'; done); sense := mysense; fi"
  echo "    atomic_end;"
  echo "    assume(sense = mysense);"
  echo "    assert($(equals count "$w" 0) | sense = mysense);"
  echo "  od"
  echo "end"
  ;;
*)
  echo "unknown family: $family (mutex, ticket, prodcons, barrier)" >&2
  exit 1
  ;;
esac
