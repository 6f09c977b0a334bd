#!/usr/bin/env python3
"""Explicit backward coverability check of a thread-transition system written
by tts-generator.py, as an answer independent of the counter engine.

The program is read back as its transitions: a thread in local state sl
with the shared state ss (or any) moves to local state tl and shared state
ts (or unchanged), some also starting a thread in tl. Run with --init-zero
and unboundedly many threads (--parallel 0), every thread starts in local
state 0 with shared state 0, so local state 0 holds unboundedly many
threads from the start and is left out of the counts. The assertion fails
when a thread reaches the target local state while the shared state is the
target shared state.

The backward search starts from the upward-closed set of configurations
with one thread in the target local state at the target shared state, adds
minimal predecessors of its minimal elements until none is new, and answers
FAILED when the initial configuration (no thread outside local state 0) is
in the set.

Usage: tts-coverability.py PROGRAM.bp   (prints SUCCESSFUL or FAILED)
"""

import collections
import re
import sys


def value(test, names):
    """The number a conjunction of literals like "!l0 & l1" stands for."""
    bits = {}
    for literal in test.split("&"):
        literal = literal.strip()
        bits[literal.lstrip("!")] = not literal.startswith("!")
    return sum(1 << i for i, name in enumerate(names) if bits[name])


def read(path):
    lines = [line.strip() for line in open(path)]
    shared_names = lines[0][len("decl "):-1].split(", ")
    local_names = next(line for line in lines if line.startswith("decl ") and line != lines[0])
    local_names = local_names[len("decl "):-1].split(", ")
    transitions, target = [], None
    for i, line in enumerate(lines):
        m = re.match(r"TARGET: assert !\(\((.*)\) & \((.*)\)\);", line)
        if m:
            target = (value(m.group(1), shared_names), value(m.group(2), local_names))
        m = re.match(r"T\d+: assume \(\((.*?)\)(?: & \((.*)\))?\);", line)
        if not m:
            continue
        sl = value(m.group(1), local_names)
        ss = value(m.group(2), shared_names) if m.group(2) else None
        lhs, rhs = lines[i + 1].rstrip(";").split(" := ")
        assigned = dict(zip(lhs.split(", "), (v == "T" for v in rhs.split(", "))))
        tl = sum(1 << k for k, name in enumerate(local_names) if assigned[name])
        ts = None
        if shared_names[0] in assigned:
            ts = sum(1 << k for k, name in enumerate(shared_names) if assigned[name])
        spawn = lines[i + 2] == "goto SPAWNED;"
        transitions.append((sl, ss, tl, ts, spawn))
    return 1 << len(shared_names), 1 << len(local_names), transitions, target


def covers(a, b):
    """Whether configuration a lies below b (same shared, counts not larger)."""
    return a[0] == b[0] and all(x <= y for x, y in zip(a[1], b[1]))


def reachable(transitions):
    """Local and shared states that some run may reach, taking every
    transition whose source local and shared states were reached (an
    over-approximation: configurations outside it need no predecessors)."""
    locals_, shared = {0}, {0}
    grown = True
    while grown:
        grown = False
        for sl, ss, tl, ts, _ in transitions:
            if sl in locals_ and (ss is None or ss in shared):
                for seen, new in ((locals_, tl), (shared, ts)):
                    if new is not None and new not in seen:
                        seen.add(new)
                        grown = True
    return locals_, shared


def failed(path):
    shared_count, local_count, transitions, (bad_shared, bad_local) = read(path)
    reached_locals, reached_shared = reachable(transitions)
    if bad_local not in reached_locals or bad_shared not in reached_shared:
        return False
    start = [0] * local_count
    start[bad_local] = 1
    basis = {(bad_shared, tuple(start))}
    work = collections.deque(basis)
    while work:
        shared, counts = work.popleft()
        if (shared, counts) not in basis:
            continue  # taken out by a smaller one
        for sl, ss, tl, ts, spawn in transitions:
            if ts is not None and ts != shared:
                continue
            if ts is None and ss is not None and ss != shared:
                continue
            before = list(counts)
            before[tl] = max(0, before[tl] - (2 if spawn else 1))
            before[sl] += 1
            before[0] = 0
            if any(before[local] for local in range(local_count) if local not in reached_locals):
                continue
            options = [ss] if ss is not None else ([shared] if ts is None else range(shared_count))
            for pre_shared in options:
                if pre_shared not in reached_shared:
                    continue
                new = (pre_shared, tuple(before))
                if pre_shared == 0 and not any(before):
                    return True  # the initial configuration
                if any(covers(old, new) for old in basis):
                    continue
                basis = {old for old in basis if not covers(new, old)}
                basis.add(new)
                work.append(new)
    return False


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: tts-coverability.py PROGRAM.bp")
    print("FAILED" if failed(sys.argv[1]) else "SUCCESSFUL")
