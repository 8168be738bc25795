#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows .zip with cpack and checks it: the same bytes from two builds (files of other
# times, another umask and time zone), every entry's time the release's (SOURCE_DATE_EPOCH, by
# default the changelog's first entry); exactly the two .exe, LICENSE.txt and README.txt, the two
# texts with CR LF lines and the readme naming every option and the exit statuses; each .exe imports
# no DLL but Windows' own, has ASLR and NX and its version information; the window's manifest; the
# converter runs, unpacked alone, under Wine (the window's tests run tarnwick.exe).
# Usage: check-windows-zip.sh BUILD-FOLDER ZIP-NAME WINE-RUN WINE-STATE RELEASE-EPOCH
set -euo pipefail
build=$1 zip=$2 wine_run=$3 state=$4 release=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dos_times ZIP: the time and date (MS-DOS form) of each entry, from the central directory (the
# local headers may leave their sizes to a descriptor after the data). The archive has no comment:
# its end record is its last 22 bytes.
u() { od -An -tu"$2" -j "$1" -N"$2" "$zipfile" | tr -d ' '; }
dos_times() {
  local zipfile=$1 end entries offset k
  end=$(($(stat -c %s "$zipfile") - 22))
  [ "$(od -An -tx4 -j "$end" -N4 "$zipfile" | tr -d ' ')" = 06054b50 ] ||
    { echo "no end record"; return; }
  entries=$(u $((end + 10)) 2)
  offset=$(u $((end + 16)) 4)
  for ((k = 0; k < entries; k++)); do
    [ "$(od -An -tx4 -j "$offset" -N4 "$zipfile" | tr -d ' ')" = 02014b50 ] ||
      { echo "bad entry"; return; }
    echo "$(u $((offset + 12)) 2) $(u $((offset + 14)) 2)"
    # the fixed 46 bytes, then the name, the extra field and the comment
    offset=$((offset + 46 + $(u $((offset + 28)) 2) + $(u $((offset + 30)) 2) +
      $(u $((offset + 32)) 2)))
  done
}
# The release's time in MS-DOS form (2-second steps), and the entries' times.
dos_time() {
  read -r y mo d h mi s < <(date -u -d "@$1" '+%Y %-m %-d %-H %-M %-S')
  echo "$(((h << 11) | (mi << 5) | (s / 2))) $((((y - 1980) << 9) | (mo << 5) | d))"
}
(cd "$build" && SOURCE_DATE_EPOCH=1000000000 cpack -G ZIP >/dev/null)
[ "$(dos_times "$build/$zip" | sort | uniq -c | xargs)" = "4 $(dos_time 1000000000)" ] ||
  { echo "the .zip's entries do not take SOURCE_DATE_EPOCH's time"; exit 1; }
(cd "$build" && env -u SOURCE_DATE_EPOCH cpack -G ZIP >/dev/null)
cp "$build/$zip" "$work/first.zip"
touch "$build/packaging/README.txt" "$build/packaging/LICENSE.txt" \
  "$build/src/cli/tarnwick-convert.exe" "$build/src/winapp/tarnwick.exe"
(cd "$build" && umask 077 && env -u SOURCE_DATE_EPOCH TZ=America/New_York cpack -G ZIP >/dev/null)
cmp "$work/first.zip" "$build/$zip" || { echo "two builds of the .zip differ"; exit 1; }
want="4 $(dos_time "$release")"  # four entries, each of that time
got=$(dos_times "$build/$zip" | sort | uniq -c | xargs)
[ "$got" = "$want" ] ||
  { echo "the .zip's entries have times $got, not the release's $want"; exit 1; }
listing=$(cmake -E tar tf "$build/$zip" | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$listing" != "LICENSE.txt README.txt tarnwick-convert.exe tarnwick.exe" ]; then
  echo "the .zip holds: $listing"
  exit 1
fi
(cd "$work" && cmake -E tar xf "$build/$zip")
for text in LICENSE.txt README.txt; do
  if grep -q $'[^\r]$\|^$' "$work/$text"; then
    echo "$text has lines that do not end in CR LF"
    exit 1
  fi
done
for said in -d --decode -w --wrap= --lf --strict --lenient -q --quiet --help --version \
  BEGIN padding URL-safe double-click \
  'Exit status: 0 done' '1 the conversion failed' '2 wrong usage'; do
  grep -qF -- "$said" "$work/README.txt" || { echo "README.txt does not say \"$said\""; exit 1; }
done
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
