#!/usr/bin/env bash
# Runs one test program with a temporary folder of its own, so that tests run
# in parallel never share scratch files.
dir=$(mktemp -d "${TMPDIR:-/tmp}/vorn-test-XXXXXX") || exit 2
export TEST_TMPDIR=$dir TMPDIR=$dir
"$@"
rc=$?
rm -rf "$dir"
exit $rc
