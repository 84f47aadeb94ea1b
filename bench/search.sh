#!/usr/bin/env bash
# Builds the search bench (release, no sanitizers) and prints how a local
# search through the window compares with find and fd on a generated tree of
# 2,000,000 entries (fewer when the disk is short), and a search of a bucket
# of 100,000 objects on s3rver with rclone lsf.
#   bench/search.sh [entries] [objects]
set -euo pipefail
cd "$(dirname "$0")/.."

entries=${1:-2000000}
objects=${2:-100000}

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target cvn_search_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-search-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# An empty file costs an inode and, on small-block file systems, 4 KiB.
free_inodes=$(df -Pi "$work" | awk 'NR == 2 { print $4 }')
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
fits() {  # some file systems count no inodes ("-" or 0)
  awk -v n="$1" -v i="$free_inodes" -v k="$free_kib" \
    'BEGIN { exit !((i == "-" || i + 0 == 0 || i >= n * 1.2) && k >= n * 4 * 1.2) }'
}
while ! fits "$entries"; do
  entries=$((entries / 2))
  if ((entries < 20000)); then
    echo "Not enough free disk for the search bench." >&2
    exit 1
  fi
  echo "Scaled down for a short disk: ${entries} entries."
done
echo "$(find --version | head -1); $(fdfind --version 2>/dev/null || echo 'fd: not installed'); load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/search/cvn_search_bench" "$work" "$entries" "$objects"
