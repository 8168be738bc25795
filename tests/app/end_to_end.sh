#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window program under its own Xvfb, driven by xdotool as a user would: type both paths,
# choose "Encode", set 76 characters per line, press Start, dismiss "DONE!", open and dismiss Help >
# About, leave through File > Exit.
# Checks the output against coreutils' base64 and the exit status 0. Screenshots go to the artifacts
# folder. Exit 77 (skipped) when Xvfb or xdotool is missing.
# Usage: end_to_end.sh PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

program=$1
artifacts=$2
source "$(dirname "$0")/xvfb_session.sh"
start_xvfb xdotool import base64

head -c 4000 /dev/urandom >"$work/input.bin"
base64 -w 76 "$work/input.bin" | sed 's/$/\r/' >"$work/expected.b64"

start_program
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window at $X,$Y, $WIDTH x $HEIGHT"
[ "$WIDTH" -eq 400 ] && [ "$HEIGHT" -eq 250 ] || fail "the window is $WIDTH x $HEIGHT, not 400 x 250"

# Both paths, then from gadget to gadget with Tab.
type_paths "$work/input.bin" "$work/output.b64"
xdotool key --delay 100 Tab Tab Down Tab ctrl+a
xdotool type --delay 20 "76"
xdotool key --delay 100 Tab
sleep 0.3
import -window root "$artifacts/end-to-end-filled.png"
xdotool key space

# "DONE!": a second window captioned "Tarnwick".
wait_for 30 message_box || fail "no message box after Start ($(cat "$work/app.log"))"
sleep 0.5
import -window root "$artifacts/end-to-end-done.png"
[ -f "$work/output.b64" ] || fail "the output is not on disk while DONE! is shown"
box=$(message_box)
xdotool windowfocus "$box"
xdotool key Return
wait_for 10 no_message_box || fail "the message box stayed"

# Help > About through the mnemonics.
xdotool windowfocus "$window"
sleep 0.3
xdotool key alt+h
sleep 0.5
xdotool key a
wait_for 30 message_box || fail "no About box after Alt+H, A"
sleep 0.3
import -window root "$artifacts/end-to-end-about.png"
box=$(message_box)
xdotool windowfocus "$box"
xdotool key Return
wait_for 10 no_message_box || fail "the About box stayed"

# File > Exit through the mnemonics.
xdotool windowfocus "$window"
sleep 0.3
xdotool key alt+f
sleep 0.5
xdotool key x
expect_exit_0 "File > Exit"

cmp "$work/output.b64" "$work/expected.b64" || fail "the output differs from base64 -w 76 with CR LF"
echo "PASS: encoded $(wc -c <"$work/input.bin") bytes into $(wc -l <"$work/output.b64") lines; exit status 0"
