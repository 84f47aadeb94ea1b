#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Corvane.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
exec "$build/corvane" "$@"
