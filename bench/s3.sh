#!/usr/bin/env bash
# Our S3 client against rclone, on s3rver and on our own test server, in one run:
# one large object up and down, then many small ones, with the ratios; then a
# named connection's listing and download, and a pane listing a large folder.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target cvn_s3_bench cvn_connection_bench cvn_pane_listing_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-s3-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

large_mib=512
small_count=2000
small_kib=16
# On disk at once: the source, s3rver's object and parts, two downloads (about six
# times the large object), the small files six times over, and some slack.
available_mib=$(( $(df -Pk "$work" | awk 'NR == 2 { print $4 }') / 1024 ))
small_mib=$(( small_count * small_kib * 6 / 1024 ))
needed_mib=$(( large_mib * 6 + small_mib + 512 ))
if (( available_mib < needed_mib )); then
  large_mib=$(( (available_mib - small_mib - 512) / 6 ))
  if (( large_mib < 16 )); then
    echo "Not enough free disk for the S3 bench (${available_mib} MiB free)." >&2
    exit 1
  fi
  echo "Scaled down for a short disk (${available_mib} MiB free): the large object is ${large_mib} MiB, not 512 MiB."
fi
echo "Large object ${large_mib} MiB; ${small_count} small objects of ${small_kib} KiB; rclone $(rclone version | head -1)"
"$build/bench/s3/cvn_s3_bench" "$work" "$large_mib" "$small_count" "$small_kib"

# A named connection's provider: one folder of many objects, one large file down.
# On disk at once: the source, s3rver's copy and two downloads.
connection_objects=20000
connection_mib=1024
if (( available_mib < connection_mib * 4 + 512 )); then
  connection_mib=$(( (available_mib - 512) / 4 ))
  echo "Scaled down for a short disk: the connection download is ${connection_mib} MiB, not 1024 MiB."
fi
rm -rf "$work"/*
"$build/bench/s3/cvn_connection_bench" "$work/connection" "$connection_objects" "$connection_mib"

# The pane opening a built-in-cloud folder of many objects (first rows, all
# rows, every preserved time) against rclone lsf and a plain paged listing, and
# a table of many local rows filling, each with the longest event-loop stall.
rm -rf "$work"/*
"$build/bench/s3/cvn_pane_listing_bench" "$work/pane" 10000 100000 3
