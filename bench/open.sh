#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how a preview open
# of a cloud file in the window compares with rclone copyto of the same object
# on s3rver, for 1 KiB and 256 MiB.
#   bench/open.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_open

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "$(rclone version | head -1)"
"$build/bench/open/bench_open" "$work" "$@"
