#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the window on Windows (tarnwick.exe under Wine, on its own Xvfb and openbox) against
# tarnwick-convert.exe under Wine on the same files: the window from the click on "Start" to its
# "DONE!" box (measured inside Wine by tests/winapp's window_probe.exe), tarnwick-convert.exe as the
# whole run of `wine tarnwick-convert.exe encode IN OUT 64` and `... decode TEXT OUT`, Wine's start
# of a process included.
#
#   bench/window_compare_wine.sh [-s "MiB ..."] [-r rounds] [-B windows-build] [-d dir]
#
# Sizes 1, 64 and 256 MiB of random bytes by default, 3 rounds, in /dev/shm; the windows preset's
# build (build-win/, with its tests: window_probe.exe) by default, and its Wine prefix. Window and
# command line alternate (the window first in odd rounds); every output is removed before each run.
# The outputs are compared at the end of each size. Prints a Markdown table: the best time of the
# rounds of each, their ratio, and whether the window stays within 1.15 times the command line's
# time plus 0.1 s.
set -euo pipefail

sizes="1 64 256"
runs=3
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build-win
dir=/dev/shm
while getopts "s:r:B:d:h" opt; do
  case $opt in
    s) sizes=$OPTARG ;;
    r) runs=$OPTARG ;;
    B) build=$OPTARG ;;
    d) dir=$OPTARG ;;
    *) sed -n '3,16p' "$0"; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd)
window_exe=$build/src/winapp/tarnwick.exe
convert_exe=$build/src/cli/tarnwick-convert.exe
probe_exe=$build/tests/winapp/window_probe.exe
for f in "$window_exe" "$convert_exe" "$probe_exe"; do
  [ -f "$f" ] || { echo "$f is missing: build the windows preset with its tests" >&2; exit 2; }
done
wine_run=$here/../cmake/wine-run.sh
wine_state=$build/wine
probe() { "$wine_run" "$wine_state" "$probe_exe" "$@"; }
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

artifacts=$build/bench-artifacts
source "$here/../tests/app/xvfb_session.sh"
data=()
trap 'cleanup; rm -rf "${data[@]}"' EXIT
start_xvfb openbox xdotool xprop
start_openbox
export WINE_RUN_DISPLAY=$DISPLAY
"$wine_run" "$wine_state" "$window_exe" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 60 probe layout || fail "the window did not appear"

window_run() {  # window_run NAME OUT
  rm -f "$2"
  sync
  local got
  got=$(probe time-start 600) || fail "no DONE! after Start ($1)"
  [ "${got#*|}" != "${got#*|DONE!|}" ] || fail "the window said ${got#*|} ($1)"
  echo "${got%%|*}" >>"$work/$1.times"
}
cli_run() {  # cli_run NAME OUT ARGUMENTS...
  local name=$1 out=$2
  shift 2
  rm -f "$out"
  sync
  local start=$EPOCHREALTIME
  "$wine_run" "$wine_state" "$convert_exe" "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >>"$work/$name.times"
}
best() { sort -n "$work/$1.times" | head -n1; }

rows=()
for size in $sizes; do
  d=$(mktemp -d "$dir/tarnwick-wine.XXXXXX")
  data+=("$d")
  head -c $((size * 1024 * 1024)) /dev/urandom >"$d/in.bin"
  load=$(cut -d' ' -f1 /proc/loadavg)
  rm -f "$work"/*.times
  in_bin=$(winpath "$d/in.bin") cli_txt=$(winpath "$d/cli.txt")
  text_txt=$(winpath "$d/text.txt") cli_bin=$(winpath "$d/cli.bin")
  probe set Edit#0 "$(winpath "$d/in.bin")"
  probe set Edit#1 "$(winpath "$d/window.txt")"
  probe select ComboBox#0 1
  probe set Edit#2 64
  for ((r = 1; r <= runs; r++)); do
    if ((r % 2 == 0)); then cli_run enc_cli "$d/cli.txt" encode "$in_bin" "$cli_txt" 64; fi
    window_run enc_window "$d/window.txt"
    if ((r % 2 == 1)); then cli_run enc_cli "$d/cli.txt" encode "$in_bin" "$cli_txt" 64; fi
  done
  cmp -s "$d/window.txt" "$d/cli.txt" || fail "the window's text of $size MiB differs"
  mv "$d/cli.txt" "$d/text.txt"
  rm -f "$d/window.txt"
  probe set Edit#0 "$(winpath "$d/text.txt")"
  probe set Edit#1 "$(winpath "$d/window.bin")"
  probe select ComboBox#0 0
  for ((r = 1; r <= runs; r++)); do
    if ((r % 2 == 0)); then cli_run dec_cli "$d/cli.bin" decode "$text_txt" "$cli_bin"; fi
    window_run dec_window "$d/window.bin"
    if ((r % 2 == 1)); then cli_run dec_cli "$d/cli.bin" decode "$text_txt" "$cli_bin"; fi
  done
  cmp -s "$d/window.bin" "$d/in.bin" || fail "the window's decoding of $size MiB differs"
  cmp -s "$d/cli.bin" "$d/in.bin" || fail "tarnwick-convert.exe's decoding of $size MiB differs"
  for conversion in enc dec; do
    label=$([ $conversion = enc ] && echo "encode, lines of 64" || echo decode)
    rows+=("$(awk -v size="$size" -v what="$label" -v w="$(best ${conversion}_window)" \
      -v c="$(best ${conversion}_cli)" -v load="$load" 'BEGIN {
        bound = 1.15 * c + 0.1
        printf "| %s MiB | %s | %.3f | %.3f | %.2f | %.3f | %s | %s |", size, what, w, c, w / c,
          bound, w <= bound ? "yes" : "NO", load
      }')")
  done
  rm -rf "$d"
done
probe close

echo "tarnwick.exe (Start to \"DONE!\") against tarnwick-convert.exe (the whole process), both"
echo "under $(wine --version) on Xvfb; best of $runs rounds each, alternating; files in $dir;"
echo "$(nproc) CPUs."
echo "Bound: 1.15 x tarnwick-convert.exe + 0.1 s. load: the 1-minute load average before the size."
echo
echo "| size | conversion | window s | tarnwick-convert.exe s | ratio | bound s | within | load |"
echo "|---|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
