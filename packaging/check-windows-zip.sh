#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows .zip with cpack and checks it: exactly the .exe, LICENSE.txt and README.txt; an
# .exe that imports no DLL but Windows' own; and that runs, unpacked alone, under Wine.
# Usage: check-windows-zip.sh BUILD-FOLDER ZIP-NAME WINE-RUN WINE-STATE
set -euo pipefail
build=$1 zip=$2 wine_run=$3 state=$4
(cd "$build" && cpack -G ZIP >/dev/null)
listing=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' \
  "$build/$zip")
[ "$listing" = "LICENSE.txt README.txt tarnwick-convert.exe" ] || { echo "the .zip holds: $listing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$build/$zip" "$work"
dlls=$(x86_64-w64-mingw32-objdump -p "$work/tarnwick-convert.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' |
  grep -v -E '^(kernel32|msvcrt|advapi32|user32|ws2_32|shell32|ntdll|api-ms-win-.*)\.dll$' || true)
[ -z "$dlls" ] || { echo "the .exe needs DLLs that Windows does not have: $dlls"; exit 1; }
printf 'Tarnwick' >"$work/in.bin"
"$wine_run" "$state" "$work/tarnwick-convert.exe" encode "$work/in.bin" "$work/out.txt"
[ "$(cat "$work/out.txt")" = $'VGFybndpY2s=\r' ] || { echo "the unpacked .exe wrote: $(od -c "$work/out.txt")"; exit 1; }
echo "$zip: $listing"
