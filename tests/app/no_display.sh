#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program started where there is no graphical session: it says so plainly on standard error
# and exits 1, instead of Qt's abort. Usage: no_display.sh PROGRAM
set -uo pipefail

program=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>&1 >/dev/null)
status=$?
echo "$output"
[ "$status" -eq 1 ] || { echo "FAIL: exit status $status, not 1" >&2; exit 1; }
grep -q "no graphical session" <<<"$output" || { echo "FAIL: no plain message" >&2; exit 1; }
echo PASS
