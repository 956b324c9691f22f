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

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON

echo "== tests (plain build) =="
ctest --test-dir build --output-on-failure --parallel "$jobs"
echo "== tests (sanitizer build) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
