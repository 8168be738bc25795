#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of one small file: tarnwick-convert against coreutils base64 on the same file, each run as
# a whole process (start, conversion, end), in interleaved runs; the best run of each and their ratio.
#
#   bench/per_file.sh [-s bytes] [-r runs] [-b path/to/tarnwick-convert] [-d dir]
#
# tarnwick-convert encode IN OUT 64 against base64 -w 64 IN > OUT, both writing into `dir` (/dev/shm by
# default, where syncing costs nothing: on a disk, tarnwick-convert also waits for the output to be
# on it, which base64 does not). Prints a Markdown table.
set -euo pipefail

size=1024
runs=40
dir=/dev/shm
here=$(cd "$(dirname "$0")" && pwd)
convert=""
while getopts "s:r:b:d:h" opt; do
  case $opt in
    s) size=$OPTARG ;;
    r) runs=$OPTARG ;;
    b) convert=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) sed -n '3,10p' "$0"; exit 2 ;;
  esac
done
source "$here/common.sh"
find_convert

work=$(mktemp -d "$dir/tarnwick-per-file.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$size" /dev/urandom > "$work/in.bin"

# The shortest wall time of one run of each, in microseconds, from Bash's own clock (reading it
# starts no process); the commands take turns.
best_tarnwick=""
best_base64=""
for _ in $(seq "$runs"); do
  start=${EPOCHREALTIME/./}
  "$convert" encode "$work/in.bin" "$work/t.txt" 64
  end=${EPOCHREALTIME/./}
  t=$((end - start))
  if [ -z "$best_tarnwick" ] || [ "$t" -lt "$best_tarnwick" ]; then best_tarnwick=$t; fi
  start=${EPOCHREALTIME/./}
  base64 -w 64 "$work/in.bin" > "$work/b.txt"
  end=${EPOCHREALTIME/./}
  t=$((end - start))
  if [ -z "$best_base64" ] || [ "$t" -lt "$best_base64" ]; then best_base64=$t; fi
done
sed 's/$/\r/' "$work/b.txt" | cmp -s - "$work/t.txt" || { echo "the outputs differ" >&2; exit 1; }

echo "| command (one $size-byte file, best of $runs) | ms | x coreutils |"
echo "|---|---|---|"
awk -v t="$best_tarnwick" -v b="$best_base64" 'BEGIN {
  printf "| tarnwick-convert encode IN OUT 64 | %.2f | %.2f |\n", t / 1000, t / b
  printf "| base64 -w 64 IN > OUT | %.2f | 1.00 |\n", b / 1000
}'
