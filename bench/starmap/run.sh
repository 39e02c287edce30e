#!/usr/bin/env bash
# Star-map figures: page generation for 1,000 and 10,000 documents (three runs each), then the
# page's frame rate with 6,000 stars beside the drawing library's own example.
#   bench/starmap/run.sh [build folder]      (default: build)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
sample="$build/zeph-core/zeph_starmap_sample"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for documents in 1000 10000; do
  mkdir -p "$work/$documents"
  for run in 1 2 3; do "$sample" "$documents" "$work/$documents" | cut -f2-; done
done
KOVA_STARMAP_SAMPLE="$sample" node "$repo/bench/starmap/fps.mjs" 10
