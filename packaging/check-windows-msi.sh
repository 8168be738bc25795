#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the .msi with Wine's msiexec, checks what it put where, starts both installed programs,
# removes it again and checks that nothing is left behind.
# Usage: check-windows-msi.sh MSI WINE-RUN WINE-STATE WINDOW-PROBE.EXE
set -euo pipefail
msi=$1 wine_run=$2 wine_state=$3 probe_exe=$4
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$(dirname "$msi")/msi-check
source "$here/../tests/app/xvfb_session.sh"
start_xvfb xdotool openbox xprop msiinfo
start_openbox
export WINE_RUN_DISPLAY=$DISPLAY
in_wine() { "$wine_run" "$wine_state" "$@"; }
in_wine "$probe_exe" no-message 0  # the prefix is made (once) before the listing below
drive_c=$(cd "$wine_state/prefix/drive_c" && pwd)
folder="$drive_c/Program Files/Tarnwick"
product=$(msiinfo export "$msi" Property | tr -d '\r' |
  awk -F'\t' '$1 == "ProductCode" { print $2 }')
[ -n "$product" ] || fail "the .msi has no ProductCode"
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
# Everything under C:, but Windows' own folder, whose logs and caches change with any program run.
listing() { (cd "$drive_c" && find . -path ./windows -prune -o -print | sort); }
shortcuts() { find "$drive_c" -path '*/Start Menu/Programs/Tarnwick.lnk'; }
[ ! -e "$folder" ] || fail "$folder exists before the installation"
before=$(listing)

cp "$msi" "$work/tarnwick.msi"
in_wine msiexec /i "Z:${work//\//\\}\\tarnwick.msi" /qn || fail "msiexec /i failed"
found=$(cd "$folder" && ls | sort | tr '\n' ' ')
[ "$found" = "LICENSE.txt tarnwick-convert.exe tarnwick.exe " ] ||
  fail "Program Files\\Tarnwick holds: $found"
# Wine puts a machine-wide shortcut into the user's Start menu; Windows into the common one.
[ -n "$(shortcuts)" ] || fail "no Start-menu entry Tarnwick.lnk"
in_wine reg query "$uninstall_key" /v UninstallString >/dev/null ||
  fail "no entry to remove it ($uninstall_key)"

# Both installed programs run: the converter, and the window until it is closed.
printf 'Man' >"$work/in.bin"
in_wine "C:\\Program Files\\Tarnwick\\tarnwick-convert.exe" encode "Z:${work//\//\\}\\in.bin" \
  "Z:${work//\//\\}\\out.txt" || fail "the installed tarnwick-convert.exe failed"
[ "$(cat "$work/out.txt")" = $'TWFu\r' ] ||
  fail "the installed tarnwick-convert.exe wrote $(od -c "$work/out.txt")"
in_wine "C:\\Program Files\\Tarnwick\\tarnwick.exe" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 60 "$wine_run" "$wine_state" "$probe_exe" layout ||
  fail "the installed tarnwick.exe showed no window"
in_wine "$probe_exe" close
wait_for 20 program_ended || fail "the installed tarnwick.exe did not end when closed"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "the installed tarnwick.exe ended with status $status"

in_wine msiexec /x "$product" /qn || fail "msiexec /x failed"
[ ! -e "$folder" ] || fail "$folder is left after the removal"
[ -z "$(shortcuts)" ] || fail "the Start-menu entry is left: $(shortcuts)"
! in_wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the entry to remove it is left"
! in_wine reg query 'HKLM\Software\Tarnwick' >/dev/null 2>&1 ||
  fail "HKLM\\Software\\Tarnwick is left"
[ ! -e "$drive_c/windows/Installer/$product" ] || fail "the installer's copy of the icon is left"
after=$(listing)
[ "$before" = "$after" ] ||
  fail "left behind:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"
echo "$(basename "$msi"): installed, started and removed without a trace"
