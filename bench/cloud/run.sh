#!/bin/sh
# Blob download and upload of the program beside the curl command line on the same local
# server in the same run, at 20 MiB and 200 MiB: throughput and peak memory.
# Usage: bench/cloud/run.sh [build folder]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench="$build/bench/cloud/blob_bench"
[ -x "$bench" ] || { echo "build the blob_bench target first ($bench)"; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed"; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() { if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi; rm -rf "$work"; }
trap cleanup EXIT INT TERM

now() { date +%s.%N; }

# curl: wall time and peak resident memory (KiB) of the whole process.
time_curl() {
  t0=$(now)
  /usr/bin/time -f "%M" -o "$work/rss" curl -sS "$@" >/dev/null
  t1=$(now)
  echo "$(awk "BEGIN { print $t1 - $t0 }") $(cat "$work/rss")"
}

# The program's path: its own transfer time, and its peak memory above what it held
# before the transfer (the driver links the whole program library).
time_kova() {
  line=$("$bench" "$@")
  secs=$(echo "$line" | sed -n 's/.* seconds=\([0-9.]*\).*/\1/p')
  before=$(echo "$line" | sed -n 's/.* rss_before_kib=\([0-9]*\).*/\1/p')
  peak=$(echo "$line" | sed -n 's/.* peak_rss_kib=\([0-9]*\).*/\1/p')
  echo "$secs $peak $before"
}

run_size() {
  mib=$1
  head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/blob"
  rm -f "$work/port"
  python3 "$here/blob_server.py" "$work/blob" "$work/port" &
  server_pid=$!
  while [ ! -s "$work/port" ]; do sleep 0.05; done
  url="http://127.0.0.1:$(cat "$work/port")/blob"
  for round in 1 2 3 4 5; do
    echo "$mib download kova $(time_kova download "$url" "$work/down.kova")"
    echo "$mib download curl $(time_curl -o "$work/down.curl" "$url") 0"
    echo "$mib upload kova $(time_kova upload "$url" "$work/blob")"
    echo "$mib upload curl $(time_curl -T "$work/blob" "$url") 0"
    cmp -s "$work/blob" "$work/down.kova" || { echo "download differs from the blob" >&2; exit 1; }
  done
  kill "$server_pid"; server_pid=""
}

{ run_size 20; run_size 200; } > "$work/rows"
# Median of five rounds per size, direction and client; memory as the largest peak seen.
echo "size_mib direction client median_s mib_per_s peak_rss_mib growth_mib"
sort -k1,1n -k2,2 -k3,3 -k4,4g "$work/rows" | awk '
  { key = $1 " " $2 " " $3; n[key]++; t[key, n[key]] = $4
    if ($5 > rss[key]) rss[key] = $5
    if ($6 > base[key]) base[key] = $6
    if (!(key in seen)) { seen[key] = 1; order[++keys] = key } }
  END { for (i = 1; i <= keys; i++) { k = order[i]; split(k, f, " "); m = t[k, int((n[k] + 1) / 2)]
          growth = base[k] > 0 ? sprintf("%.1f", (rss[k] - base[k]) / 1024) : "-"
          printf "%s %s %s %.3f %.0f %.1f %s\n", f[1], f[2], f[3], m, f[1] / m, rss[k] / 1024, growth } }'
