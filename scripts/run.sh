#!/usr/bin/env bash
# Sets up, builds and starts Kova MD; arguments go to the program (a document to open).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/src/kova-md" "$@"
