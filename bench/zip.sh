#!/usr/bin/env bash
# Builds the ZIP bench (release, no sanitizers) and prints how the ZIP job
# compares with zip and unzip on the same generated data: 20,000 small text
# files and a 1 GiB mixed file, less when the disk is short; then its compress
# of 2,000 of the small files in the built-in cloud (s3rver) against rclone
# copy, zip -r and rclone copyto.
#   bench/zip.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_zip

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-zip-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

small_count=20000
large_mib=1024
# On disk at once: the data, four archives of about its size (ours, its
# staging copy, zip's two) and three extracted copies of it, and some slack.
available_mib=$(( $(df -Pk "$work" | awk 'NR == 2 { print $4 }') / 1024 ))
small_mib=$(( small_count * 8 / 1024 ))
needed_mib=$(( (large_mib + small_mib) * 8 + 1024 ))
if (( available_mib < needed_mib )); then
  large_mib=$(( (available_mib - 1024) / 8 - small_mib ))
  if (( large_mib < 64 )); then
    echo "bench/zip.sh: not enough free disk in $work" >&2
    exit 1
  fi
  echo "Free disk is short: the large file is ${large_mib} MiB."
fi
echo "$(rclone version | head -1)"
"$build/bench/zip/bench_zip" "$work" "$small_count" "$large_mib"
