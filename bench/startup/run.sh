#!/usr/bin/env bash
# Start-up time of kova-md against a bare web view (the platform's floor):
# milliseconds from exec until the first top-level window is mapped, under Xvfb.
#
#   bench/startup/run.sh [RUNS]      (default 10)
#
# Needs a build with the bench targets: KOVA_BUILD_DIR (default <repo>/build);
# KOVA_MD_BIN overrides the program. Every run gets fresh HOME and XDG folders,
# so no run meets another's data or single-instance socket.
set -euo pipefail

runs=${1:-10}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [RUNS]   (RUNS is a positive whole number, default 10)" >&2
  exit 2
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KOVA_BUILD_DIR:-$repo/build}
kova=${KOVA_MD_BIN:-$build/src/kova-md}
wait_mapped=$build/bench/startup/wait_mapped
bare=$build/bench/startup/bare_webview

for exe in "$kova" "$wait_mapped" "$bare"; do
  if [[ ! -x $exe ]]; then
    echo "$0: $exe not found; build first (cmake --build $build)" >&2
    exit 1
  fi
done

# All runs share one virtual display, so they see the same X server.
if [[ -z ${KOVA_BENCH_ON_XVFB:-} ]]; then
  exec xvfb-run -a env KOVA_BENCH_ON_XVFB=1 "$0" "$@"
fi
unset KOVA_AUTOMATION

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Prints one run's milliseconds; the program's output is kept only for a failure.
time_one() {
  local root status=0 ms
  root=$(mktemp -d)
  mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache"
  ms=$(HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config \
    XDG_CACHE_HOME=$root/cache "$wait_mapped" -t 60 "$@" 2>"$log") || status=$?
  rm -rf "$root"
  if ((status != 0)); then
    echo "$0: timing $1 failed:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  # Let the previous run's helper processes go before the next starts.
  sleep 0.3
  echo "$ms"
}

# median min max of the numbers on standard input
summarise() {
  sort -n | awk '{ v[NR] = $1 }
    END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.1f %.1f %.1f\n", m, v[1], v[NR]
    }'
}

# One untimed run each warms the file cache and the shared libraries.
time_one "$kova" >/dev/null
time_one "$bare" >/dev/null

kova_ms=() bare_ms=()
for ((i = 1; i <= runs; i++)); do
  # Alternate so that drift in the machine's load touches both alike.
  kova_ms+=("$(time_one "$kova")")
  bare_ms+=("$(time_one "$bare")")
done

read -r k_med k_min k_max < <(printf '%s\n' "${kova_ms[@]}" | summarise)
read -r b_med b_min b_max < <(printf '%s\n' "${bare_ms[@]}" | summarise)

echo "start-up to first mapped window, ms ($runs runs each, after one warm-up run)"
printf '%-14s %9s %9s %9s\n' "" median min max
printf '%-14s %9s %9s %9s\n' kova-md "$k_med" "$k_min" "$k_max"
printf '%-14s %9s %9s %9s\n' "bare webview" "$b_med" "$b_min" "$b_max"
awk -v k="$k_med" -v b="$b_med" 'BEGIN { printf "ratio of medians (kova-md / bare webview): %.2f\n", k / b }'
