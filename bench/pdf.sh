#!/usr/bin/env bash
# Builds the benchmark (release, no sanitizers) and prints how save_new
# compares with qpdf's page copy of a 500-page PDF and with pdftoppm's
# rendering of the 27 Letter pages a raster save may hold, and how Folivo's
# page view shows a 500-page PDF against pdftoppm's rendering of it.
#   bench/pdf.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVN_BUILD_TESTS=ON -DCVN_BUILD_BENCH=ON -DCVN_SHARED_LAYERS=OFF >/dev/null
cmake --build "$build" --target bench_pdf bench_pdf_view

work=$(mktemp -d "${TMPDIR:-/tmp}/cvn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "$(qpdf --version | head -1); $(pdftoppm -v 2>&1 | head -1)"
"$build/bench/pdf/bench_pdf" "$work" "$@"
rm -rf "${work:?}"/*
"$build/bench/pdf/bench_pdf_view" "$work" "$@"
