#!/usr/bin/env bash
# Installs what the project needs, builds it twice (plain, and with the
# address and undefined-behaviour sanitizers) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

jobs=$(nproc 2>/dev/null || echo 2)

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
}

# The plain build also gets a test per test program that runs it whole
# (tests/CMakeLists.txt, VEXO_WHOLE_TEST_RUNS).
build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_WHOLE_TEST_RUNS=ON
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON

# Each run of the tests gets a temporary folder of its own (open to every
# user like /tmp, since some tests act as another user), so that files left
# by an earlier, killed run on the same machine can never meet this one.
run_tests() {
  local dir=$1; shift
  local tmp
  tmp=$(mktemp -d /tmp/vexo-tests.XXXXXX)
  chmod 1777 "$tmp"
  local rc=0
  TMPDIR=$tmp TEST_TMPDIR=$tmp ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" "$@" || rc=$?
  rm -rf "$tmp"
  return $rc
}

echo "== tests (plain build) =="
run_tests build -LE whole
# CTest runs each case in a process of its own; here each test program runs
# once more with all its cases in one process, so that a case that depends
# on what an earlier one did (or left) fails.
echo "== test programs run whole (plain build) =="
run_tests build -L whole
echo "== tests (sanitizer build) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan
