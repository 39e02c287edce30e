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
# Now and then the runner's worker pool starts a worker and never hands it its file, and the run
# waits forever; such a run is cut off (it takes about 5 minutes on 2 cores) and run once more.
unit_tests() {
  (cd "$root/frontend" &&
    KOVA_COMMAND_CONTRACT="$root/build/generated/command_contract.json" timeout -k 30 1500 npm test --silent)
}
status=0
unit_tests || status=$?
if [ "$status" -eq 124 ]; then
  echo "front-end unit tests: no end after 25 minutes; running them again" >&2
  unit_tests
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi

echo "== star-map page in a browser"
KOVA_STARMAP_SAMPLE="$root/build/zeph-core/zeph_starmap_sample" \
  node --test --test-concurrency=1 "$root"/tests/starmap/*.test.mjs

echo "== end-to-end tests"
KOVA_MD_BIN="$root/build/src/kova-md" KOVA_FRONTEND_DIST="$root/build/frontend-dist" \
  xvfb-run -a -s "-screen 0 1920x1200x24" node --test --test-concurrency=1 "$root"/tests/e2e/*.test.mjs
