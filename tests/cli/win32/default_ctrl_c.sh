#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows what Wine does with Ctrl+C (its SIGINT) to a program without a console control handler:
# default_ctrl_c.exe is sent SIGINT once it is running, and its exit status is printed. Windows
# ends it with STATUS_CONTROL_C_EXIT (0xC000013A); Wine 8 ends it with 0. This test holds that
# finding: when it fails, Wine has changed, and the README's note on Ctrl+C under Wine with it.
# Usage: default_ctrl_c.sh WINE-RUN WINE-STATE EXE
set -uo pipefail
wine_run=$1 state=$2 exe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$wine_run" "$state" "$exe" 2>"$work/err" &
runner=$!
for _ in $(seq 300); do
  grep -q ready "$work/err" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q ready "$work/err"; then
  echo "FAIL: the program did not start"
  kill -KILL "$runner"
  exit 1
fi
kill -INT "$runner"
wait "$runner"
status=$?
echo "exit status after SIGINT: $status (Windows: STATUS_CONTROL_C_EXIT; 3: not ended)"
[ "$status" = 0 ] || { echo "FAIL: Wine no longer ends it with 0"; exit 1; }
