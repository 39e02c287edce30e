#!/usr/bin/env bash
# Sets up, builds and runs every test layer: format and lint, C++ (CTest), front end (Vitest), end to end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
KOVA_WERROR=1 "$root/scripts/setup.sh"

echo "== format and lint"
"$root/scripts/check-format.sh"
(cd "$root/frontend" && npm run --silent lint)

echo "== C++ unit tests"
ctest --test-dir "$root/build" --output-on-failure

echo "== front-end unit tests"
# The command table as the build wrote it: the front end's command types are checked against it.
(cd "$root/frontend" && KOVA_COMMAND_CONTRACT="$root/build/generated/command_contract.json" npm test --silent)

echo "== star-map page in a browser"
KOVA_STARMAP_SAMPLE="$root/build/zeph-core/zeph_starmap_sample" \
  node --test --test-concurrency=1 "$root"/tests/starmap/*.test.mjs

echo "== end-to-end tests"
KOVA_MD_BIN="$root/build/src/kova-md" KOVA_FRONTEND_DIST="$root/build/frontend-dist" \
  xvfb-run -a -s "-screen 0 1920x1200x24" node --test --test-concurrency=1 "$root"/tests/e2e/*.test.mjs
