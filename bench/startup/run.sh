#!/usr/bin/env bash
# Start-up time of kova-md against a bare web view showing a small page (the platform's floor),
# under Xvfb: milliseconds from exec until the first top-level window is mapped, and until the
# finished first screen (the last change on the screen before a second without any).
#
#   bench/startup/run.sh [RUNS] [STATE]      (RUNS default 10; STATE fresh, returning or both,
#                                             default both)
#
# fresh: an empty profile, so the first-run dialog. returning: a profile past the first run
# opening a README given on the command line (KOVA_BENCH_DOCUMENT, default git's README).
# Needs a build with the bench targets: KOVA_BUILD_DIR (default <repo>/build);
# KOVA_MD_BIN overrides the program. KOVA_MD_BASE names a second build of the program (main's,
# say): each state then runs with it too, interleaved with the first (A B A B), so that drift in
# the machine's load touches both alike. Every run gets fresh HOME and XDG folders,
# so no run meets another's data or single-instance socket.
set -euo pipefail

usage() {
  echo "usage: $0 [RUNS] [fresh|returning|both]   (RUNS is a positive whole number, default 10)" >&2
  exit 2
}
runs=${1:-10}
state=${2:-both}
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
case $state in
  fresh) states=(fresh) ;;
  returning) states=(returning) ;;
  both) states=(fresh returning) ;;
  *) usage ;;
esac
base=${KOVA_MD_BASE:-}
if [[ -n $base ]]; then
  with_base=()
  for s in "${states[@]}"; do with_base+=("$s" "base-$s"); done
  states=("${with_base[@]}")
fi

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${KOVA_BUILD_DIR:-$repo/build}
kova=${KOVA_MD_BIN:-$build/src/kova-md}
wait_mapped=$build/bench/startup/wait_mapped
bare=$build/bench/startup/bare_webview
document=${KOVA_BENCH_DOCUMENT:-/usr/share/doc/git/README.md}

for exe in "$kova" "$wait_mapped" "$bare" ${base:+"$base"}; do
  if [[ ! -x $exe ]]; then
    echo "$0: $exe not found; build first (cmake --build $build)" >&2
    exit 1
  fi
done
if [[ " ${states[*]} " == *" returning "* && ! -r $document ]]; then
  echo "$0: $document cannot be read; name a Markdown file in KOVA_BENCH_DOCUMENT" >&2
  exit 1
fi

# The bare window paints as the program's window does: without a GPU render node the program
# paints on the CPU straight into the window (no compositor), unless the environment chose.
bare_mode=()
if [[ -z ${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-} ]] && ! compgen -G '/dev/dri/renderD*' >/dev/null; then
  bare_mode=(WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 WEBKIT_DISABLE_COMPOSITING_MODE=1)
fi

# All runs share one virtual display, so they see the same X server; the screen holds the
# whole 1600x1000 window.
if [[ -z ${KOVA_BENCH_ON_XVFB:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1200x24" env KOVA_BENCH_ON_XVFB=1 "$0" "$@"
fi
unset KOVA_AUTOMATION

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log=$scratch/log
page=$scratch/page.html
cat >"$page" <<'HTML'
<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>A page</title></head>
<body>
<h1>A small page</h1>
<p>This page stands for the least a window with a web view shows: a heading and a few
paragraphs of text, laid out and painted once.</p>
<p>Every start of the bench loads it from a file, so the web view's loader, its parser,
the style of the text and its fonts all take part.</p>
<p>The figure it gives is the floor the program is measured against.</p>
</body>
</html>
HTML

# Prints one run's two figures ("mapped finished"); the program's output is kept only for a
# failure. The first argument is the profile's state (fresh, returning or none), the rest the
# command.
time_one() {
  local profile=$1 root status=0 ms
  shift
  root=$(mktemp -d "$scratch/run.XXXXXX")
  mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache"
  if [[ $profile == returning ]]; then
    # What a user past every first-run step has stored (see writeReturningStore in tests/e2e/app.mjs).
    mkdir -p "$root/data/ai.kova.md"
    printf '%s' '{"welcomeShown":{"value":true},"tourShown":{"value":true},"zephOnboarded":{"value":true},"hasPromptedDefault":{"value":true}}' \
      >"$root/data/ai.kova.md/store.json"
  fi
  ms=$(HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config \
    XDG_CACHE_HOME=$root/cache "$wait_mapped" -t 60 -s 1000 "$@" 2>"$log") || status=$?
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

time_state() {
  case $1 in
    bare) time_one none env "${bare_mode[@]}" "$bare" "file://$page" ;;
    fresh) time_one fresh "$kova" ;;
    returning) time_one returning "$kova" "$document" ;;
    base-fresh) time_one fresh "$base" ;;
    base-returning) time_one returning "$base" "$document" ;;
  esac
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
for s in bare "${states[@]}"; do time_state "$s" >/dev/null; done

declare -A mapped finished
for ((i = 1; i <= runs; i++)); do
  # Interleaved, so that drift in the machine's load touches all alike.
  for s in bare "${states[@]}"; do
    read -r m f < <(time_state "$s")
    mapped[$s]+="$m"$'\n'
    finished[$s]+="$f"$'\n'
  done
done

declare -A med
echo "start-up, ms ($runs interleaved runs each, after one warm-up run; finished: the last screen change before 1 s without one)"
printf '%-20s %27s   %27s\n' "" "mapped: median (min-max)" "finished: median (min-max)"
for s in bare "${states[@]}"; do
  read -r mm mlo mhi < <(printf '%s' "${mapped[$s]}" | summarise)
  read -r fm flo fhi < <(printf '%s' "${finished[$s]}" | summarise)
  med[$s.m]=$mm med[$s.f]=$fm
  case $s in
    bare) label="bare webview" ;;
    fresh) label="kova-md fresh" ;;
    returning) label="kova-md returning" ;;
    base-fresh) label="base fresh" ;;
    base-returning) label="base returning" ;;
  esac
  printf '%-20s %27s   %27s\n' "$label" "$mm ($mlo-$mhi)" "$fm ($flo-$fhi)"
done
for s in "${states[@]}"; do
  awk -v s="$s" -v km="${med[$s.m]}" -v kf="${med[$s.f]}" -v bm="${med[bare.m]}" -v bf="${med[bare.f]}" \
    'BEGIN { printf "ratio of medians, %s / bare webview: mapped %.2f, finished %.2f\n", s, km / bm, kf / bf }'
done
