#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the window against tarnwick-convert on the same files: the real program under its own Xvfb
# and openbox (tests/app's helpers), from the click on "Start" to its "DONE!" box, against the whole
# run of `tarnwick-convert encode IN OUT 64` and `tarnwick-convert decode TEXT OUT`.
#
#   bench/window_compare.sh [-s "MiB ..."] [-r rounds] [-b path/to/tarnwick-convert]
#                           [-w path/to/tarnwick] [-d dir] [-D disk dir | -D ""]
#
# Sizes 1, 64 and 512 MiB of random bytes by default, 3 rounds. For each size, in `dir` (/dev/shm,
# tmpfs, by default) and then on the disk (`-D`, /var/tmp by default; -D "" leaves it out): encode in
# lines of 64, then decode of that text, the window and the command line alternating (the window
# first in odd rounds, the command line first in even ones). Every output is removed and everything synced before each run, and on the disk the input
# is read once before it, so that each finds its input in memory and writes to the disk. The click
# and the wait for the box are made by bench/window_times.cpp (built here with $CXX, c++ by default,
# against Xlib and XTest: libx11-dev, libxtst-dev). At the end of each size the outputs are compared.
# Prints a Markdown table: the best time of the rounds of each, their ratio, and whether the window
# stays within 1.15 times the command line's time plus 0.1 s; the load average (1, 5, 15 minutes)
# is taken before each size and printed with the table.
set -euo pipefail

sizes="1 64 512"
runs=3
dir=/dev/shm
disk=/var/tmp
here=$(cd "$(dirname "$0")" && pwd)
convert=""
window_program=""
while getopts "s:r:b:w:d:D:h" opt; do
  case $opt in
    s) sizes=$OPTARG ;;
    r) runs=$OPTARG ;;
    b) convert=$OPTARG ;;
    w) window_program=$OPTARG ;;
    d) dir=$OPTARG ;;
    D) disk=$OPTARG ;;
    *) sed -n '3,19p' "$0"; exit 2 ;;
  esac
done
source "$here/common.sh"
find_convert
find_window
[ "$runs" -ge 1 ] || { echo "rounds must be at least 1" >&2; exit 2; }

largest=0
for s in $sizes; do [ "$s" -gt "$largest" ] && largest=$s; done
# The input, its text, and two outputs of each: about 6 times the largest size.
for place in "$dir" $disk; do
  need_kib=$((largest * 1024 * 6))
  free_kib=$(df -Pk "$place" | awk 'NR == 2 { print $4 }')
  if [ "$free_kib" -lt "$need_kib" ]; then
    echo "$place has $((free_kib / 1024)) MiB free; $((need_kib / 1024)) MiB are needed (use -s, -d or -D)" >&2
    exit 2
  fi
done

program=$window_program
source "$here/../tests/app/xvfb_session.sh"
artifacts=$work/artifacts
data=()
trap 'cleanup; rm -rf "${data[@]}"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$work/window_times" "$here/window_times.cpp" -lXtst -lX11 ||
  { echo "cannot build the timer (bench/window_times.cpp): set CXX, install libx11-dev and libxtst-dev" >&2; exit 2; }

start_xvfb openbox xdotool xprop
start_openbox
start_program

# set_fields IN OUT UP_OR_DOWN: both paths, then the mode ("Up" for "Decode", "Down" for "Encode").
set_fields() {
  type_paths "$1" "$2"
  xdotool key --delay 50 Tab Tab "$3"
  sleep 0.3
}

# One round's runs append their seconds to $work/NAME.times. The input is read first on the disk.
prepare() {  # prepare OUT INPUT
  rm -f "$1"
  sync
  [ "$place" = disk ] && cat "$2" >/dev/null
  return 0
}
window_run() {  # window_run NAME OUT INPUT
  prepare "$2" "$3"
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  "$work/window_times" "$window" 204 207 >>"$work/$1.times" || fail "no DONE! after Start ($1)"
  sleep 0.2
  dismiss_message_box
}
cli_run() {  # cli_run NAME OUT INPUT COMMAND...
  local name=$1 out=$2 input=$3
  shift 3
  prepare "$out" "$input"
  local start=$EPOCHREALTIME
  "$convert" "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >>"$work/$name.times"
}
best() { sort -n "$work/$1.times" | head -n1; }

rows=()
loads=()
for size in $sizes; do
  loads+=("$size MiB: $(cut -d' ' -f1-3 /proc/loadavg)")
  for place in tmpfs disk; do
    if [ "$place" = tmpfs ]; then
      folder=$dir
    else
      [ -n "$disk" ] || continue
      folder=$disk
    fi
    d=$(mktemp -d "$folder/tarnwick-window.XXXXXX")
    data+=("$d")
    head -c $((size * 1024 * 1024)) /dev/urandom >"$d/in.bin"
    "$convert" encode "$d/in.bin" "$d/text.txt" 64 >/dev/null
    load=$(cut -d' ' -f1 /proc/loadavg)
    rm -f "$work"/*.times
    set_fields "$d/in.bin" "$d/window.txt" Down
    for ((r = 1; r <= runs; r++)); do
      if ((r % 2 == 0)); then cli_run enc_cli "$d/cli.txt" "$d/in.bin" encode "$d/in.bin" "$d/cli.txt" 64; fi
      window_run enc_window "$d/window.txt" "$d/in.bin"
      if ((r % 2 == 1)); then cli_run enc_cli "$d/cli.txt" "$d/in.bin" encode "$d/in.bin" "$d/cli.txt" 64; fi
    done
    cmp -s "$d/window.txt" "$d/text.txt" || fail "the window's text of $size MiB differs"
    cmp -s "$d/cli.txt" "$d/text.txt" || fail "tarnwick-convert's text of $size MiB differs"
    rm -f "$d/window.txt" "$d/cli.txt"
    set_fields "$d/text.txt" "$d/window.bin" Up
    for ((r = 1; r <= runs; r++)); do
      if ((r % 2 == 0)); then cli_run dec_cli "$d/cli.bin" "$d/text.txt" decode "$d/text.txt" "$d/cli.bin"; fi
      window_run dec_window "$d/window.bin" "$d/text.txt"
      if ((r % 2 == 1)); then cli_run dec_cli "$d/cli.bin" "$d/text.txt" decode "$d/text.txt" "$d/cli.bin"; fi
    done
    cmp -s "$d/window.bin" "$d/in.bin" || fail "the window's decoding of $size MiB differs"
    cmp -s "$d/cli.bin" "$d/in.bin" || fail "tarnwick-convert's decoding of $size MiB differs"
    for conversion in enc dec; do
      label=$([ $conversion = enc ] && echo "encode, lines of 64" || echo decode)
      rows+=("$(awk -v size="$size" -v place="$folder ($(df -PT "$folder" | awk 'NR == 2 { print $2 }'))" \
        -v what="$label" -v w="$(best ${conversion}_window)" -v c="$(best ${conversion}_cli)" \
        -v load="$load" 'BEGIN {
          bound = 1.15 * c + 0.1
          printf "| %s MiB | %s | %s | %.3f | %.3f | %.2f | %.3f | %s | %s |", size, place, what, w, c,
            w / c, bound, w <= bound ? "yes" : "NO", load
        }')")
    done
    rm -rf "$d"
  done
done
loads+=("end: $(cut -d' ' -f1-3 /proc/loadavg)")

echo "The window (Start to \"DONE!\", under Xvfb and openbox) against tarnwick-convert (the whole"
echo "process); best of $runs rounds each, alternating; $(nproc) CPUs"
echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), kernel $(uname -r))."
echo "Load average (1, 5, 15 minutes) before each size: $(IFS=';'; echo "${loads[*]}" | sed 's/;/; /g')."
echo "Bound: 1.15 x tarnwick-convert + 0.1 s. load: the 1-minute load average before the rows."
echo
echo "| size | folder | conversion | window s | tarnwick-convert s | ratio | bound s | within | load |"
echo "|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
