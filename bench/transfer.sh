#!/usr/bin/env bash
# Builds the transfer bench (release, no sanitizers) and prints how the
# transfer engine compares with cp -r on the local disk and with rclone copy
# on s3rver, on the same generated data.
#   bench/transfer.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target cvn_transfer_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-transfer-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

large_mib=2048
small_count=20000
rounds=${1:-3}
# On disk at once, at the worst (the cloud half): the source, both tools'
# objects in s3rver with a multipart upload's parts beside one of them, and
# both downloads: about six times the large file; the small files (8 KiB of
# disk each) as often; and some slack.
available_mib=$(( $(df -Pk "$work" | awk 'NR == 2 { print $4 }') / 1024 ))
small_mib=$(( small_count * 8 * 6 / 1024 ))
needed_mib=$(( large_mib * 6 + small_mib + 1024 ))
if (( available_mib < needed_mib )); then
  large_mib=$(( (available_mib - small_mib - 1024) / 6 ))
  if (( large_mib < 64 )); then
    small_count=$(( small_count / 10 ))
    small_mib=$(( small_count * 8 * 6 / 1024 ))
    large_mib=$(( (available_mib - small_mib - 256) / 6 ))
  fi
  if (( large_mib < 16 )); then
    echo "Not enough free disk for the transfer bench (${available_mib} MiB free)." >&2
    exit 1
  fi
  echo "Scaled down for a short disk (${available_mib} MiB free): ${large_mib} MiB, ${small_count} small files."
fi
echo "One file of ${large_mib} MiB; ${small_count} files of 1-8 KiB in 20 folders; $(cp --version | head -1); $(rclone version | head -1)"
"$build/bench/transfer/cvn_transfer_bench" "$work" "$large_mib" "$small_count" "$rounds"
