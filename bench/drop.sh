#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how the start of a
# pane drag of 20,000 rows compares with ls -l of their folder, and how long
# each later drag move takes.
#   bench/drop.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_drop

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/drop/bench_drop" "$work" "$@"
