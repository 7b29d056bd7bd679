#!/usr/bin/env bash
# Times the extraction run on one file against the command-line tools, side by side, with the
# file in the page cache. Prints the median wall time of each and its ratio to ours.
#   bench/compare-tools.sh [FILE] [RUNS]
# Without FILE, a 1 GiB file of random bytes is made under /tmp (and removed afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."

file=${1:-}
runs=${2:-5}
ours=./build/bench/quarnel_hash
[ -x "$ours" ] || { echo "build first: make build" >&2; exit 1; }

if [ -z "$file" ]; then
  file=$(mktemp /tmp/quarnel-bench-XXXXXX)
  trap 'rm -f "$file"' EXIT
  head -c $((1024 * 1024 * 1024)) /dev/urandom > "$file"
fi
cat "$file" > /dev/null  # into the page cache

# median wall seconds of a command over $runs runs
median() {
  local times=() start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    times+=($(( end - start )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)] / 1e9}'
}

md5_then_sha1() { md5sum "$1" && sha1sum "$1"; }

declare -A seconds
seconds[ours]=$(median "$ours" "$file")
seconds[openssl-md5]=$(median openssl dgst -md5 "$file")
seconds[openssl-sha1]=$(median openssl dgst -sha1 "$file")
command -v rhash > /dev/null && seconds[rhash]=$(median rhash --md5 --sha1 "$file")
seconds[md5sum+sha1sum]=$(median md5_then_sha1 "$file")

size=$(stat -c %s "$file")
printf '%-16s %9s %9s %12s\n' tool seconds MB/s "tool/ours"
for tool in ours openssl-md5 openssl-sha1 rhash md5sum+sha1sum; do
  [ -n "${seconds[$tool]:-}" ] || continue
  awk -v t="$tool" -v s="${seconds[$tool]}" -v o="${seconds[ours]}" -v n="$size" \
    'BEGIN {printf "%-16s %9.3f %9.1f %12.2f\n", t, s, n / s / 1e6, s / o}'
done
