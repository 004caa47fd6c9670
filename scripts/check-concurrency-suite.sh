#!/usr/bin/env bash
# Fails unless the test binary lists at least the expected number of tests in the suite "Concurrency", which
# the ThreadSanitizer run selects by name: a test renamed out of the suite would otherwise drop silently.
set -euo pipefail
# Arguments: the command that runs the test binary.
expected=10
listed=$("$@" --gtest_list_tests --gtest_filter='Concurrency.*' | grep -c '^  ' || true)
if [ "$listed" -lt "$expected" ]; then
    echo "the suite Concurrency lists $listed tests, at least $expected expected" >&2
    exit 1
fi
echo "Concurrency: $listed tests"
