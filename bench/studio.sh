#!/usr/bin/env bash
# Builds the Studio benchmarks (release, no sanitizers) and prints each
# Studio's figures beside its goal.
#   bench/studio.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null

# Pixory: the preview after one step of the width field, a 24-megapixel
# photo already loaded (goal: under 50 ms).
pixory_preview() {
  cmake --build "$build" --target bench_pixory_preview
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
  "$build/bench/pixory_preview/bench_pixory_preview" "$work" || { rm -rf "$work"; return 1; }
  rm -rf "$work"
}

pixory_preview
