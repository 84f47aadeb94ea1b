#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how Pixory's
# processing run of 24-megapixel JPEGs to 25 % compares with the `vips`
# command on the same files and threads.
#   bench/image.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_image

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "$(vips --version)"
"$build/bench/image/bench_image" "$work" "$@"
