#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts one file above 4 GiB both ways and reports wall time and peak memory (GNU time %M).
#
#   bench/big_file.sh [-s MiB] [-b path/to/tarnwick-convert] [-d dir]
#
# The default is 4608 MiB (4.5 GiB) of random bytes in /var/tmp (a disk: this is about memory, not
# speed, and needs about 3.4 times the size in free space). Checks that the decoded file equals the
# input (SHA-256) and that the text has the size of 64-character CR LF lines.
set -euo pipefail

size_mib=4608
dir=/var/tmp
here=$(cd "$(dirname "$0")" && pwd)
convert=""
while getopts "s:b:d:h" opt; do
  case $opt in
    s) size_mib=$OPTARG ;;
    b) convert=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) sed -n '3,9p' "$0"; exit 2 ;;
  esac
done
source "$here/common.sh"
find_convert
need_kib=$(( size_mib * 1024 * 34 / 10 ))
free_kib=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge "$need_kib" ] || { echo "$dir has too little free space (need $((need_kib / 1024)) MiB)" >&2; exit 2; }

work=$(mktemp -d "$dir/tarnwick-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$(( size_mib * 1024 * 1024 ))
head -c "$bytes" /dev/urandom > "$work/in.bin"
sum_in=$(sha256sum < "$work/in.bin")

/usr/bin/time -f "encode: %e s, peak %M KiB" "$convert" encode "$work/in.bin" "$work/text.txt" 64
chars=$(( (bytes + 2) / 3 * 4 ))
expected=$(( chars + (chars + 63) / 64 * 2 ))
actual=$(stat -c %s "$work/text.txt")
[ "$actual" -eq "$expected" ] || { echo "text has $actual bytes, expected $expected" >&2; exit 1; }
rm -f "$work/in.bin"

/usr/bin/time -f "decode: %e s, peak %M KiB" "$convert" decode "$work/text.txt" "$work/out.bin"
[ "$(sha256sum < "$work/out.bin")" = "$sum_in" ] || { echo "decoded file differs from the input" >&2; exit 1; }
echo "$size_mib MiB: round trip exact, text of $actual bytes"
