#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (with sanitizers) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVN_BUILD_TESTS=ON -DCVN_SANITIZE=ON -DCVN_BUILD_RELIABILITY=ON >/dev/null
cmake --build "$build"
jobs=$(nproc)
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
status=$?
exit $status
