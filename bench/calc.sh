#!/usr/bin/env bash
# Builds an optimised configuration and times the calculator core against
# `bc -l` on the same 10,000 expressions; extra arguments go to the bench.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v bc >/dev/null || { echo "bc is missing: run scripts/install-deps" >&2; exit 1; }
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target cvn_bench_calc
exec "$build/bench/calc/cvn_bench_calc" "$@"
