#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how the save-back
# of an edited cloud copy, from the editor's write to "Saved to cloud" less
# the settle wait, compares with rclone copyto of the same bytes to our own
# test server, for 1 MiB and 256 MiB.
#   bench/saveback.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_saveback

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-saveback-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "$(rclone version | head -1)"
"$build/bench/saveback/bench_saveback" "$work" "$@"
