#!/usr/bin/env bash
# Builds the campaign (release, no sanitizers) and runs cloud file opens under
# random faults on our own S3 test server, checking after each run that the
# preview copy is whole or as it was, with no part file left.
#   reliability/open.sh [runs] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/reliability
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_RELIABILITY=ON >/dev/null
cmake --build "$build" --target open_campaign
"$build/reliability/open/open_campaign" "$@"
