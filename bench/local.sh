#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how LocalProvider
# compares with ls -l and find on the same generated data.
#   bench/local.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_local

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/local/bench_local" "$work" "$@"
