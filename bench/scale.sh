#!/usr/bin/env bash
# Builds the scale bench (release, no sanitizers) and prints how the time and
# memory per entry grow from 10x to 1,000x a base size, side by side with
# ls, find and rclone lsf: local listing, search, built-in-cloud listing on
# s3rver, and the window's table fill.
#   bench/scale.sh [--quick | size factor] [local] [cloud] [window]
set -euo pipefail
cd "$(dirname "$0")/.."

factor=1
if [[ ${1:-} == --quick ]]; then
  factor=0.01
  shift
elif [[ ${1:-} =~ ^[0-9.]+$ ]]; then
  factor=$1
  shift
fi

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target cvn_scale_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-scale-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The largest sizes hold 2,000,000 entries (the search tree) at once and
# s3rver's 111,100 objects of a few files each: about 2.5 million inodes and,
# on small-block file systems, 4 KiB of disk each.
free_inodes=$(df -Pi "$work" | awk 'NR == 2 { print $4 }')
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
fits() {  # some file systems count no inodes ("-" or 0)
  awk -v f="$1" -v i="$free_inodes" -v k="$free_kib" \
    'BEGIN { need = 2500000 * f; exit !((i == "-" || i + 0 == 0 || i >= need) && k >= need * 4) }'
}
while ! fits "$factor"; do
  factor=$(awk -v f="$factor" 'BEGIN { print f / 10 }')
  if ! awk -v f="$factor" 'BEGIN { exit !(f >= 0.001) }'; then
    echo "Not enough free disk for the scale bench." >&2
    exit 1
  fi
  echo "Scaled down for a short disk: size factor ${factor}."
done
echo "Size factor ${factor}; $(ls --version | head -1); $(find --version | head -1); $(rclone version | head -1)"
"$build/bench/scale/cvn_scale_bench" "$work" "$factor" "$@"
