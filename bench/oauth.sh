#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how the OAuth
# drives' provider compares with curl sending the same requests to their
# loopback test servers: a 1 GiB download from OneDrive, Google Drive and
# Dropbox, and a OneDrive folder of 10,000 items (50 pages).
#   bench/oauth.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_oauth

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-oauth-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Ours and curl's copy of the 1 GiB file side by side.
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kib < 3 * 1024 * 1024)); then
  echo "Not enough free disk for the OAuth drives bench (3 GiB)." >&2
  exit 1
fi
echo "$(curl --version | head -1 | cut -d' ' -f1-3); load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/oauth/bench_oauth" "$work" "$@"
