#!/usr/bin/env bash
# Runs every benchmark in turn; each prints its own ratios against the standard tool.
set -euo pipefail
cd "$(dirname "$0")"
for bench in local calc s3 transfer named saveback oauth drop image pdf scale search studio; do
  echo "== $bench"
  "./$bench.sh"
done
