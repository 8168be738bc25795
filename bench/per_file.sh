#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of one file at each of a few sizes: tarnwick-convert against coreutils base64 on the same
# file, each run as a whole process (start, conversion, end), in interleaved runs; the best run of
# each and their ratio.
#
#   bench/per_file.sh [-s "bytes ..."] [-r runs] [-b path/to/tarnwick-convert] [-d dir]
#
# Sizes 1 KiB, 64 KiB, 1 MiB and 16 MiB by default. Encode: tarnwick-convert encode IN OUT 64 against
# base64 -w 64 IN > OUT; decode: tarnwick-convert decode of its CR LF text against base64 -d of its
# own LF text. All in `dir` (/dev/shm by default, where syncing costs nothing: on a disk,
# tarnwick-convert also waits for its output to be on the disk, which base64 does not). Each run is
# timed from its start (posix_spawn) to its end by bench/spawn_times.cpp, built here with $CXX (c++
# by default). Prints a Markdown table.
set -euo pipefail

sizes="1024 65536 1048576 16777216"
runs=40
dir=/dev/shm
here=$(cd "$(dirname "$0")" && pwd)
convert=""
while getopts "s:r:b:d:h" opt; do
  case $opt in
    s) sizes=$OPTARG ;;
    r) runs=$OPTARG ;;
    b) convert=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) sed -n '3,14p' "$0"; exit 2 ;;
  esac
done
source "$here/common.sh"
find_convert
[ "$runs" -ge 1 ] || { echo "runs must be at least 1" >&2; exit 2; }

work=$(mktemp -d "$dir/tarnwick-per-file.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The timer starts each run with posix_spawn, so that no shell's fork is in the times.
"${CXX:-c++}" -O2 -std=c++20 -o "$work/spawn_times" "$here/spawn_times.cpp" ||
  { echo "cannot build the timer (bench/spawn_times.cpp): set CXX" >&2; exit 2; }

human() {  # 1024 -> "1 KiB"
  if [ $(($1 % 1048576)) -eq 0 ] && [ "$1" -gt 0 ]; then echo "$(($1 / 1048576)) MiB"
  elif [ $(($1 % 1024)) -eq 0 ] && [ "$1" -gt 0 ]; then echo "$(($1 / 1024)) KiB"
  else echo "$1 bytes"; fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for size in $sizes; do
  head -c "$size" /dev/urandom > "$work/in.bin"
  "$convert" encode "$work/in.bin" "$work/crlf.txt" 64      # decode inputs, made outside the timing
  base64 -w 64 "$work/in.bin" > "$work/lf.txt"
  # The commands take turns; each line: NAME BEST MEDIAN FAULTS CPU.
  "$work/spawn_times" "$runs" \
    enc_tarnwick - "$convert" encode "$work/in.bin" "$work/t.txt" 64 -- \
    enc_base64 "$work/b.txt" base64 -w 64 "$work/in.bin" -- \
    dec_tarnwick - "$convert" decode "$work/crlf.txt" "$work/t.bin" -- \
    dec_base64 "$work/b.bin" base64 -d "$work/lf.txt" > "$work/times"
  sed 's/$/\r/' "$work/b.txt" | cmp -s - "$work/t.txt" || { echo "the texts differ ($size bytes)" >&2; exit 1; }
  cmp -s "$work/in.bin" "$work/t.bin" || { echo "tarnwick's decoded file differs ($size bytes)" >&2; exit 1; }
  cmp -s "$work/in.bin" "$work/b.bin" || { echo "base64's decoded file differs ($size bytes)" >&2; exit 1; }
  for way in enc dec; do
    rows+=("$(awk -v l="$(human "$size")" -v way="$way" '
      $1 == way "_tarnwick" { t = $2; tf = $4 } $1 == way "_base64" { b = $2; bf = $4 }
      END { printf "| %s | %s | %.2f | %d | %.2f | %d | %.2f |", l, way == "enc" ? "encode" : "decode",
                   t / 1000, tf, b / 1000, bf, t / b }' "$work/times")")
  done
  rm -f "$work"/*.bin "$work"/*.txt
done

echo "One file of each size in $dir, best of $runs interleaved runs (posix_spawn to exit); $(nproc) CPUs;"
echo "load average $load_before before the runs, $(cut -d' ' -f1-3 /proc/loadavg) after. Faults: minor page"
echo "faults of the best run. x coreutils: the best time over coreutils' best time (below 1: faster)."
echo
echo "| size | conversion | tarnwick-convert ms | faults | coreutils base64 ms | faults | x coreutils |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
