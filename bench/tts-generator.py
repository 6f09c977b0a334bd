#!/usr/bin/env python3
"""Random thread-transition systems written as Boolean programs.

A thread-transition system has a shared state (a value of the global bits)
and, per thread, a local state (a value of the local bits). Every transition
is one atomic section: it chooses a transition, checks its guard over the
shared and local state and moves both to new values in one parallel
assignment; some transitions also
start a thread (after the section) that begins in the transition loop with a
copy of its creator's locals. Threads are created by an initial spawn loop
and inside transitions; the target is an assertion that one chosen pair of
shared and local state is never reached.

Usage: tts-generator.py SEED LOCAL_STATES SHARED_STATES [TRANSITIONS]
Local states are encoded in at least 3 bits, shared states in at least 1;
run with --init-zero, which starts every thread and the shared state at 0.
"""

import random
import sys


def bits_for(states, least):
    n = least
    while (1 << n) < states:
        n += 1
    return n


def value(names, v):
    return [(name, (v >> i) & 1 == 1) for i, name in enumerate(names)]


def test(names, v):
    return " & ".join(name if bit else "!" + name for name, bit in value(names, v))


def generate(seed, local_states, shared_states, transitions=None):
    rng = random.Random(seed)
    local_bits = bits_for(local_states, 3)
    shared_bits = bits_for(shared_states, 1)
    g = [f"g{i}" for i in range(shared_bits)]
    loc = [f"l{i}" for i in range(local_bits)]
    if transitions is None:
        # 100 to 400 lines at three lines per transition.
        transitions = rng.randint(max(32, 2 * local_states), max(64, min(125, 6 * local_states)))
    lines = ["decl " + ", ".join(g) + ";", "", "void main()", "begin", "  decl " + ", ".join(loc) + ";"]
    lines.append("  SPAWN: if * then")
    lines.append("    start_thread goto LOOP;")
    lines.append("    goto SPAWN;")
    lines.append("  fi")
    # The choice of a transition is inside the atomic section too, so that a
    # thread waits between transitions only at LOOP.
    lines.append("  LOOP: atomic_begin;")
    lines.append("  goto " + ", ".join([f"T{t}" for t in range(transitions)] + ["TARGET"]) + ";")
    bad_shared = rng.randrange(shared_states)
    bad_local = rng.randrange(1, local_states)
    lines.append(f"  TARGET: assert !(({test(g, bad_shared)}) & ({test(loc, bad_local)}));")
    lines.append("  goto DONE;")
    for t in range(transitions):
        source_local = rng.randrange(local_states)
        target_local = rng.randrange(local_states)
        source_shared = rng.randrange(shared_states) if rng.random() < 0.7 else None
        target_shared = rng.randrange(shared_states) if rng.random() < 0.6 else source_shared
        guard = f"({test(loc, source_local)})"
        if source_shared is not None:
            guard += f" & ({test(g, source_shared)})"
        lhs, rhs = [], []
        if target_shared is not None:
            for name, bit in value(g, target_shared):
                lhs.append(name)
                rhs.append("T" if bit else "F")
        for name, bit in value(loc, target_local):
            lhs.append(name)
            rhs.append("T" if bit else "F")
        lines.append(f"  T{t}: assume ({guard});")
        lines.append("  " + ", ".join(lhs) + " := " + ", ".join(rhs) + ";")
        lines.append("  goto SPAWNED;" if rng.random() < 0.15 else "  goto DONE;")
    # Every transition leaves its atomic section at one of two places, so
    # that threads between transitions stand at few statements.
    lines.append("  SPAWNED: atomic_end;")
    lines.append("  start_thread goto LOOP;")
    lines.append("  goto LOOP;")
    lines.append("  DONE: atomic_end;")
    lines.append("  goto LOOP;")
    lines.append("end")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit("usage: tts-generator.py SEED LOCAL_STATES SHARED_STATES [TRANSITIONS]")
    seed, local_states, shared_states = (int(a) for a in sys.argv[1:4])
    if not 2 <= local_states <= 1024 or not 1 <= shared_states <= 512:
        sys.exit("tts-generator.py: LOCAL_STATES must be 2..1024 and SHARED_STATES 1..512")
    transitions = int(sys.argv[4]) if len(sys.argv) == 5 else None
    sys.stdout.write(generate(seed, local_states, shared_states, transitions))


if __name__ == "__main__":
    main()
