#!/usr/bin/env bash
# Our S3 client against rclone, on s3rver and on our own test server, in one run:
# one large object up and down, then many small ones, with the ratios; then a
# named connection's listing and download, its writes (large uploads, a folder
# to Trash, many small uploads), and a pane listing a large folder.
#   bench/s3.sh [--quick]   (--quick: a tenth of the small uploads)
set -euo pipefail
cd "$(dirname "$0")/.."

small_uploads=200
if [[ ${1:-} == --quick ]]; then
  small_uploads=20
fi

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target cvn_s3_bench cvn_connection_bench cvn_connection_write_bench cvn_pane_listing_bench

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

# A write-enabled connection: one large file up in one put and in parts, a
# folder to Trash and small uploads at 1x, 10x and 100x. On disk at once: the
# source, s3rver's parts and the object they become, and some slack.
write_mib=1024
if (( available_mib < write_mib * 4 + 512 )); then
  write_mib=$(( (available_mib - 512) / 4 ))
  echo "Scaled down for a short disk: the connection upload is ${write_mib} MiB, not 1024 MiB."
fi
rm -rf "$work"/*
"$build/bench/s3/cvn_connection_write_bench" "$work/connection-write" "$write_mib" 2000 "$small_uploads"

# The pane opening a built-in-cloud folder of many objects (first rows, all
# rows, every preserved time) against rclone lsf and a plain paged listing, and
# a table of many local rows filling, each with the longest event-loop stall.
rm -rf "$work"/*
"$build/bench/s3/cvn_pane_listing_bench" "$work/pane" 10000 100000 3
