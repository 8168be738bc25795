#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times tarnwick-convert against cat and coreutils base64 on one random file in tmpfs, then on a disk
# against a synced copy.
#
#   bench/compare.sh [-s MiB] [-r runs] [-b path/to/tarnwick-convert] [-d dir] [-D disk dir | -D ""]
#
# Encode: tarnwick-convert encode IN OUT 64, base64 -w 64 IN, cat IN. Decode: tarnwick-convert decode
# of its own 64-character CR LF file, base64 -d of its own 64-character LF file (and base64 -d -i of
# the CR LF file, which it can only read by ignoring the CRs), cat of the CR LF file. Both through
# pipes too, against cat between the same pipes. The commands
# alternate within each round; every output file is removed before the command that writes it, and
# everything written is synced, outside the timing. Throughput is the input file's size divided by the
# median wall time of the rounds; peak memory is the largest resident set GNU time saw (%M) over the
# rounds. At the end the outputs are checked: the decoded files equal the input, and tarnwick's text
# is coreutils' text with CR LF.
#
# The disk run (`-D`, /var/tmp by default; -D "" leaves it out) puts the input and the CR LF text
# on that folder's file system and writes there, where tarnwick-convert's output is on the disk
# before it ends: against dd conv=fsync, a copy that is synced too (of the text: what encode writes,
# what decode reads; of the input: what decode writes), and coreutils base64 followed by sync of its
# output. Its ratio is the time over that of the synced copy of the text (below 1: faster).
# Prints Markdown tables.
set -euo pipefail

size_mib=512
runs=5
dir=/dev/shm
disk=/var/tmp
here=$(cd "$(dirname "$0")" && pwd)
convert=""
while getopts "s:r:b:d:D:h" opt; do
  case $opt in
    s) size_mib=$OPTARG ;;
    r) runs=$OPTARG ;;
    b) convert=$OPTARG ;;
    d) dir=$OPTARG ;;
    D) disk=$OPTARG ;;
    *) sed -n '3,24p' "$0"; exit 2 ;;
  esac
done
source "$here/common.sh"
find_convert
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 2; }
[ "$runs" -ge 1 ] || { echo "runs must be at least 1" >&2; exit 2; }

# Input, two texts, their copies and decoded outputs: about 11 times the input at once.
need_kib=$(( size_mib * 1024 * 11 ))
free_kib=$(df -Pk "$dir" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "$dir has $((free_kib / 1024)) MiB free; $((need_kib / 1024)) MiB are needed (use -s or -d)" >&2
  exit 2
fi
# On the disk: the input, the text and one output at a time.
if [ -n "$disk" ]; then
  need_kib=$(( size_mib * 1024 * 4 ))
  free_kib=$(df -Pk "$disk" | awk 'NR == 2 { print $4 }')
  if [ "$free_kib" -lt "$need_kib" ]; then
    echo "$disk has $((free_kib / 1024)) MiB free; $((need_kib / 1024)) MiB are needed (use -s or -D)" >&2
    exit 2
  fi
fi

work=$(mktemp -d "$dir/tarnwick-compare.XXXXXX")
on_disk=""
trap 'rm -rf "$work" $on_disk' EXIT
in=$work/in.bin
head -c $(( size_mib * 1024 * 1024 )) /dev/urandom > "$in"
"$convert" encode "$in" "$work/crlf.txt" 64 > /dev/null     # decode inputs, made outside the timing
base64 -w 64 "$in" > "$work/lf.txt"

# run NAME OUT CMD...: one timed run; appends "seconds kib" to $work/NAME.times.
run() {
  local name=$1 out=$2
  shift 2
  rm -f "$out"
  sync
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/rss" "$@"
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $(cat "$work/rss")" \
    >> "$work/$name.times"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 1; r <= runs; r++)); do
  run enc_cat "$work/o1" sh -c 'exec cat "$1" > "$2"' - "$in" "$work/o1"
  run enc_tarnwick "$work/o2" "$convert" encode "$in" "$work/o2" 64
  run enc_base64 "$work/o3" sh -c 'exec base64 -w 64 "$1" > "$2"' - "$in" "$work/o3"
  run dec_cat "$work/o4" sh -c 'exec cat "$1" > "$2"' - "$work/crlf.txt" "$work/o4"
  run dec_tarnwick "$work/o5" "$convert" decode "$work/crlf.txt" "$work/o5"
  run dec_base64 "$work/o6" sh -c 'exec base64 -d "$1" > "$2"' - "$work/lf.txt" "$work/o6"
  run dec_base64_i "$work/o7" sh -c 'exec base64 -d -i "$1" > "$2"' - "$work/crlf.txt" "$work/o7"
  # Through pipes on both sides, against the same pipes with cat in the middle.
  run enc_pipe_cat "$work/p1" sh -c 'cat "$1" | cat | cat > "$2"' - "$in" "$work/p1"
  run enc_pipe_tarnwick "$work/p2" sh -c 'cat "$1" | "$3" encode - - 64 | cat > "$2"' - "$in" "$work/p2" "$convert"
  run dec_pipe_cat "$work/p3" sh -c 'cat "$1" | cat | cat > "$2"' - "$work/crlf.txt" "$work/p3"
  run dec_pipe_tarnwick "$work/p4" sh -c 'cat "$1" | "$3" decode - - | cat > "$2"' - "$work/crlf.txt" "$work/p4" "$convert"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

if [ -n "$disk" ]; then
  on_disk=$(mktemp -d "$disk/tarnwick-compare.XXXXXX")
  cp "$in" "$on_disk/in.bin"
  cp "$work/crlf.txt" "$on_disk/crlf.txt"
  sync
  d=$on_disk
  disk_fs=$(df -PT "$disk" | awk 'NR == 2 { print $2 }')
  disk_load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  # The inputs are read once before each command, so that each finds them in memory (the system may
  # have dropped some of their pages meanwhile), and only its writes go to the disk.
  disk_run() { cat "$d/in.bin" "$d/crlf.txt" > /dev/null; run "$@"; }
  for ((r = 1; r <= runs; r++)); do
    disk_run disk_copy_text "$d/o" dd if="$d/crlf.txt" of="$d/o" bs=1M conv=fsync status=none
    disk_run disk_enc_tarnwick "$d/o" "$convert" encode "$d/in.bin" "$d/o" 64
    disk_run disk_enc_base64 "$d/o" sh -c 'base64 -w 64 "$1" > "$2" && sync "$2"' - "$d/in.bin" "$d/o"
    disk_run disk_copy_bytes "$d/o" dd if="$d/in.bin" of="$d/o" bs=1M conv=fsync status=none
    disk_run disk_dec_base64 "$d/o" sh -c 'base64 -d -i "$1" > "$2" && sync "$2"' - "$d/crlf.txt" "$d/o"
    disk_run disk_dec_tarnwick "$d/o" "$convert" decode "$d/crlf.txt" "$d/o"
  done
  cmp -s "$in" "$d/o" || { echo "decoded output on the disk differs from the input" >&2; exit 1; }
  disk_load_after=$(cut -d' ' -f1-3 /proc/loadavg)
  rm -rf "$on_disk"
fi

# Checks: every decoder gave the input back; tarnwick's text is coreutils' with CR LF line ends.
for o in o5 o6 o7 p4; do cmp -s "$in" "$work/$o" || { echo "decoded output $o differs from the input" >&2; exit 1; }; done
sed 's/$/\r/' "$work/o3" | cmp -s - "$work/o2" || { echo "encoded texts differ" >&2; exit 1; }
cmp -s "$work/o2" "$work/p2" || { echo "the text through pipes differs" >&2; exit 1; }
rm -f "$work"/o? "$work"/p?

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A secs rss bytes
for name in enc_cat enc_tarnwick enc_base64 dec_cat dec_tarnwick dec_base64 dec_base64_i \
    enc_pipe_cat enc_pipe_tarnwick dec_pipe_cat dec_pipe_tarnwick; do
  secs[$name]=$(cut -d' ' -f1 "$work/$name.times" | median)
  rss[$name]=$(cut -d' ' -f2 "$work/$name.times" | sort -n | tail -1)
done
for name in enc_cat enc_tarnwick enc_base64 enc_pipe_cat enc_pipe_tarnwick; do bytes[$name]=$(stat -c %s "$in"); done
for name in dec_cat dec_tarnwick dec_base64_i dec_pipe_cat dec_pipe_tarnwick; do
  bytes[$name]=$(stat -c %s "$work/crlf.txt")
done
bytes[dec_base64]=$(stat -c %s "$work/lf.txt")

row() {  # row NAME LABEL CAT_NAME BASE64_NAME
  awk -v label="$2" -v b="${bytes[$1]}" -v s="${secs[$1]}" -v m="${rss[$1]}" \
      -v sc="${secs[$3]}" -v bc="${bytes[$3]}" -v sb="${secs[$4]}" -v bb="${bytes[$4]}" 'BEGIN {
    gbs = b / s / 1e9
    printf "| %s | %.3f | %.2f | %.1f | %.2f | %.2f |\n", label, s, gbs, m / 1024, gbs / (bc / sc / 1e9), gbs / (bb / sb / 1e9)
  }'
}

echo "Input: $size_mib MiB of random bytes in $dir; $runs rounds, median wall time; $(nproc) CPUs"
echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), kernel $(uname -r)); load average"
echo "$load_before before the rounds, $load_after after (other work competes for the CPUs)."
echo "Throughput: bytes of the command's input file per second (10^9). Ratios compare throughputs."
echo
echo "| command | seconds | GB/s | peak MiB | x cat | x coreutils |"
echo "|---|---|---|---|---|---|"
row enc_cat "encode: cat IN (the copy)" enc_cat enc_base64
row enc_tarnwick "encode: tarnwick-convert encode IN OUT 64" enc_cat enc_base64
row enc_base64 "encode: base64 -w 64" enc_cat enc_base64
row dec_cat "decode: cat TEXT (CR LF, the copy)" dec_cat dec_base64
row dec_tarnwick "decode: tarnwick-convert decode TEXT OUT" dec_cat dec_base64
row dec_base64 "decode: base64 -d (its LF text)" dec_cat dec_base64
row dec_base64_i "decode: base64 -d -i (CR LF text)" dec_cat dec_base64
row enc_pipe_cat "pipes, encode: cat IN \\| cat \\| cat > OUT (the copy)" enc_pipe_cat enc_base64
row enc_pipe_tarnwick "pipes, encode: cat IN \\| tarnwick-convert encode - - 64 \\| cat > OUT" enc_pipe_cat enc_base64
row dec_pipe_cat "pipes, decode: cat TEXT \\| cat \\| cat > OUT (the copy)" dec_pipe_cat dec_base64
row dec_pipe_tarnwick "pipes, decode: cat TEXT \\| tarnwick-convert decode - - \\| cat > OUT" dec_pipe_cat dec_base64

[ -n "$disk" ] || exit 0
# Time over the synced copy's, and throughput as above.
disk_row() {  # disk_row NAME LABEL BYTES
  awk -v label="$2" -v b="$3" -v s="${secs[$1]}" -v m="${rss[$1]}" -v c="${secs[disk_copy_text]}" 'BEGIN {
    printf "| %s | %.3f | %.2f | %.1f | %.2f |\n", label, s, b / s / 1e9, m / 1024, s / c
  }'
}
for name in disk_copy_text disk_enc_tarnwick disk_enc_base64 disk_copy_bytes disk_dec_tarnwick disk_dec_base64; do
  secs[$name]=$(cut -d' ' -f1 "$work/$name.times" | median)
  rss[$name]=$(cut -d' ' -f2 "$work/$name.times" | sort -n | tail -1)
done
text_bytes=$(stat -c %s "$work/crlf.txt")
in_bytes=$(stat -c %s "$in")
echo
echo "On the disk: $disk ($disk_fs), the same files, everything synced before each command; load average"
echo "$disk_load_before before the rounds, $disk_load_after after. x synced copy: the time over that of dd conv=fsync"
echo "of the text."
echo
echo "| command | seconds | GB/s | peak MiB | x synced copy |"
echo "|---|---|---|---|---|"
disk_row disk_copy_text "dd if=TEXT of=OUT conv=fsync (the synced copy of the text)" "$text_bytes"
disk_row disk_enc_tarnwick "encode: tarnwick-convert encode IN OUT 64" "$in_bytes"
disk_row disk_enc_base64 "encode: base64 -w 64 IN > OUT; sync OUT" "$in_bytes"
disk_row disk_copy_bytes "dd if=IN of=OUT conv=fsync (the synced copy of the bytes)" "$in_bytes"
disk_row disk_dec_tarnwick "decode: tarnwick-convert decode TEXT OUT" "$text_bytes"
disk_row disk_dec_base64 "decode: base64 -d -i TEXT > OUT; sync OUT" "$text_bytes"
