#!/usr/bin/env bash
# Times the extraction run on one file against the command-line tools, side by side, with the
# file in the page cache. Prints the median wall time of each and its ratio to ours, and the
# run's ratio to the yardstick: our own MD5 alone over the same file (one thread, 2 MiB reads,
# the engine in use), which the run should match.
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

md5_then_sha1() { md5sum "$1" && sha1sum "$1"; }

tools=(ours ours+sha256 md5-alone openssl-md5 openssl-sha1 openssl-sha256 md5sum+sha1sum)
command -v rhash > /dev/null && tools+=(rhash)
run_tool() {
  case $1 in
    ours) "$ours" "$file" ;;
    ours+sha256) "$ours" --with-sha256 "$file" ;;
    md5-alone) "$ours" --md5-only "$file" ;;
    openssl-md5) openssl dgst -md5 "$file" ;;
    openssl-sha1) openssl dgst -sha1 "$file" ;;
    openssl-sha256) openssl dgst -sha256 "$file" ;;
    rhash) rhash --md5 --sha1 "$file" ;;
    md5sum+sha1sum) md5_then_sha1 "$file" ;;
  esac
}

# The tools take turns, round after round, so a machine whose speed drifts treats them alike.
declare -A times
for ((round = 0; round < runs; round++)); do
  for tool in "${tools[@]}"; do
    start=$(date +%s%N)
    run_tool "$tool" > /dev/null
    end=$(date +%s%N)
    times[$tool]+="$(( end - start )) "
  done
done

declare -A seconds
for tool in "${tools[@]}"; do
  seconds[$tool]=$(printf '%s\n' ${times[$tool]} | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)] / 1e9}')
done

size=$(stat -c %s "$file")
printf '%-16s %9s %9s %12s\n' tool seconds MB/s "tool/ours"
for tool in ours ours+sha256 md5-alone openssl-md5 openssl-sha1 openssl-sha256 rhash md5sum+sha1sum; do
  [ -n "${seconds[$tool]:-}" ] || continue
  awk -v t="$tool" -v s="${seconds[$tool]}" -v o="${seconds[ours]}" -v n="$size" \
    'BEGIN {printf "%-16s %9.3f %9.1f %12.2f\n", t, s, n / s / 1e6, s / o}'
done
awk -v o="${seconds[ours]}" -v t="${seconds[ours+sha256]}" -v m="${seconds[md5-alone]}" -v s="${seconds[openssl-md5]}" \
  'BEGIN {printf "\nthe run / MD5 alone: %.3f    with SHA-256 / MD5 alone: %.3f    the run / openssl dgst -md5: %.3f\n",
          o / m, t / m, o / s}'
