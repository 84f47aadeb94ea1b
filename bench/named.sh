#!/usr/bin/env bash
# A named connection's transfers through the engine against rclone copy on
# s3rver, in one run: a 1 GiB file to a connection and back through staging,
# then 2,000 small files both ways.
#   bench/named.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target cvn_named_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-named-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

large_mib=1024
small_count=2000
small_kib=16
# On disk at once: the source, both tools' objects in s3rver and both downloads
# (about five times the large file), the small files as often, and some slack.
available_mib=$(( $(df -Pk "$work" | awk 'NR == 2 { print $4 }') / 1024 ))
needed_mib=$(( large_mib * 5 + small_count * small_kib * 5 / 1024 + 512 ))
if (( available_mib < needed_mib )); then
  large_mib=$(( (available_mib - small_count * small_kib * 5 / 1024 - 512) / 5 ))
  if (( large_mib < 16 )); then
    echo "Not enough free disk for the named-transfer bench (${available_mib} MiB free)." >&2
    exit 1
  fi
  echo "Scaled down for a short disk (${available_mib} MiB free): the large file is ${large_mib} MiB, not 1024 MiB."
fi
echo "One file of ${large_mib} MiB; ${small_count} files of ${small_kib} KiB; $(rclone version | head -1)"
"$build/bench/named/cvn_named_bench" "$work" "$large_mib" "$small_count" "$small_kib"
