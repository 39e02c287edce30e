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
# A run takes 9-12 minutes on two loaded cores; one that has not ended after 30 fails, naming the test
# files that never reported, instead of holding the whole run until its own limit.
unit_log="$(mktemp)"
status=0
(cd "$root/frontend" &&
  KOVA_COMMAND_CONTRACT="$root/build/generated/command_contract.json" timeout -k 30 1800 npm test --silent) 2>&1 |
  tee "$unit_log" || status=${PIPESTATUS[0]}
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "front-end unit tests: no end after 30 minutes; these test files never reported:" >&2
  (cd "$root/frontend" && find src vite-plugins -name '*.test.ts' -o -name '*.test.tsx') | sort |
    while read -r file; do grep -qF " $file " "$unit_log" || echo "  $file" >&2; done
fi
rm -f "$unit_log"
[ "$status" -eq 0 ] || exit "$status"

echo "== star-map page in a browser"
KOVA_STARMAP_SAMPLE="$root/build/zeph-core/zeph_starmap_sample" \
  node --test --test-concurrency=1 "$root"/tests/starmap/*.test.mjs

echo "== end-to-end tests"
KOVA_MD_BIN="$root/build/src/kova-md" KOVA_FRONTEND_DIST="$root/build/frontend-dist" \
  xvfb-run -a -s "-screen 0 1920x1200x24" node --test --test-concurrency=1 "$root"/tests/e2e/*.test.mjs
