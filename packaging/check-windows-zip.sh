#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows .zip with cpack and checks it: exactly the two .exe, LICENSE.txt and README.txt;
# each .exe imports no DLL but Windows' own, has ASLR and NX and its version information; the
# window's manifest; the converter runs, unpacked alone, under Wine (the window's tests run
# tarnwick.exe).
# Usage: check-windows-zip.sh BUILD-FOLDER ZIP-NAME WINE-RUN WINE-STATE
set -euo pipefail
build=$1 zip=$2 wine_run=$3 state=$4
(cd "$build" && cpack -G ZIP >/dev/null)
listing=$(cmake -E tar tf "$build/$zip" | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$listing" != "LICENSE.txt README.txt tarnwick-convert.exe tarnwick.exe" ]; then
  echo "the .zip holds: $listing"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$build/$zip")
for exe in tarnwick-convert.exe tarnwick.exe; do
  headers=$(x86_64-w64-mingw32-objdump -p "$work/$exe")
  dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' |
    grep -v -E '^(kernel32|msvcrt|advapi32|user32|gdi32|comctl32|comdlg32|ws2_32|shell32|ntdll|api-ms-win-.*)\.dll$' ||
    true)
  [ -z "$dlls" ] || { echo "$exe needs DLLs that Windows does not have: $dlls"; exit 1; }
  # The hardening a PE file has: relocatable anywhere (ASLR, high-entropy addresses), data never run.
  flags=$(sed -n '/^DllCharacteristics/,/^[A-Z]/p' <<<"$headers")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -qw "$flag" <<<"$flags" || { echo "$exe lacks $flag"; exit 1; }
  done
  # Its version information (UTF-16 strings): the version the .zip is named after.
  version=$(sed -n 's/.*-\([0-9][0-9.]*\)-windows-.*/\1/p' <<<"$zip")
  strings -el "$work/$exe" | grep -qx "$version" || { echo "$exe has no version $version"; exit 1; }
done
# The window's manifest: themed controls, per-monitor DPI awareness, UTF-8, long paths.
manifest=$(strings "$work/tarnwick.exe")
for setting in Microsoft.Windows.Common-Controls PerMonitorV2 '>UTF-8<' '>true</longPathAware>'; do
  grep -qF -- "$setting" <<<"$manifest" || { echo "tarnwick.exe's manifest lacks $setting"; exit 1; }
done
printf 'Tarnwick' >"$work/in.bin"
"$wine_run" "$state" "$work/tarnwick-convert.exe" encode "$work/in.bin" "$work/out.txt"
if [ "$(cat "$work/out.txt")" != $'VGFybndpY2s=\r' ]; then
  echo "the unpacked .exe wrote: $(od -c "$work/out.txt")"
  exit 1
fi
echo "$zip: $listing"
