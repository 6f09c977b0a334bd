#!/usr/bin/env bash
# Builds the front-end fuzz target with clang in build-fuzz and runs it for a
# bounded time (seconds, default 60) over a copy of the test programs. Fails
# when the fuzzer finds a crash, a leak, a sanitizer report or a hang; the
# reproducer is left in build-fuzz/fuzz-artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON >/dev/null
ninja -C "$build" fuzz_frontend

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/programs/*.bp "$root"/examples/*.bp "$corpus"/
mkdir -p "$build/fuzz-artifacts"
"$build/bin/fuzz_frontend" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/tests/frontend/FrontendFuzz.dict" -artifact_prefix="$build/fuzz-artifacts/" \
  -print_final_stats=1 "$corpus"
