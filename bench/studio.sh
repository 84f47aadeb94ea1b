#!/usr/bin/env bash
# Builds the Studio benchmarks (release, no sanitizers) and runs each
# section beside its goal: Shiftly's job against the command-line tool that
# does the same, and Pixory's preview.
#   bench/studio.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench

# Shiftly: 50 generated 12-megapixel JPEGs into one PDF by the conversion job
# against img2pdf, time and size side by side.
shiftly_section() {
  cmake --build "$build" --target bench_shiftly
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
  echo "img2pdf $(img2pdf --version 2>&1 | tail -1)"
  "$build/bench/studio/bench_shiftly" "$work" "$@" || { rm -rf "$work"; return 1; }
  rm -rf "$work"
}

# Pixory: the preview after one step of the width field, a 24-megapixel
# photo already loaded (goal: under 50 ms).
pixory_preview() {
  cmake --build "$build" --target bench_pixory_preview
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
  "$build/bench/pixory_preview/bench_pixory_preview" "$work" || { rm -rf "$work"; return 1; }
  rm -rf "$work"
}

./scripts/install-deps
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
shiftly_section "$@"
pixory_preview
