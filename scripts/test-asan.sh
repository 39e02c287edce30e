#!/usr/bin/env bash
# Builds the program with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# the C++ tests and the end-to-end suite against it, with WebKit's own allocator switched to the
# system one (Malloc=1) so the sanitizer sees its allocations too. Every report is written under
# build-asan/sanitizer-reports/; the script fails when there is any. Set-up as for scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
jobs="${KOVA_JOBS:-6}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_SANITIZE=address,undefined
cmake --build "$build" -j"$jobs"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export Malloc=1
# Leaks are left to other tools: GTK and WebKit keep much until exit. The program's own fatal-signal
# hook and WebKit's signal use stay in place; ASan still reports the faults it catches itself.
export ASAN_OPTIONS="detect_leaks=0:allow_user_segv_handler=1:handle_abort=1:detect_stack_use_after_return=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/ubsan"

status=0
echo "== C++ unit tests (sanitized)"
ctest --test-dir "$build" -j"$jobs" --output-on-failure || status=1

echo "== end-to-end tests (sanitized)"
KOVA_MD_BIN="$build/src/kova-md" KOVA_FRONTEND_DIST="$build/frontend-dist" \
  xvfb-run -a -s "-screen 0 1920x1200x24" node --test --test-concurrency=1 "$root"/tests/e2e/*.test.mjs || status=1

shopt -s nullglob
found=("$reports"/*)
echo "== sanitizer reports: ${#found[@]}"
for report in "${found[@]}"; do
  echo "-- $report"
  head -n 40 "$report"
done
[ "${#found[@]}" -eq 0 ] || status=1
exit "$status"
