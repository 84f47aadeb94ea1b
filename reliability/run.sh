#!/usr/bin/env bash
# Builds the fault campaigns (release, no sanitizers) and runs them: every
# case of every campaign, or with --quick a seeded sample of each. One row per
# campaign; exit 0 only when every invariant held. A failing case prints its
# seed and the command that replays it alone.
#   reliability/run.sh [--quick] [--seed N] [--campaign KEY] [--case N]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/reliability
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_RELIABILITY=ON >/dev/null
cmake --build "$build" --target reliability_runner
"$build/reliability/runner/reliability_runner" "$@"
