#!/usr/bin/env bash
# The real program's file requesters under a private Xvfb: the input chosen in "Select Infile", the
# output in "Create Outfile" naming a file that exists, which the requester asks before replacing;
# then "Encode" and Start. Checks that the chosen output was replaced by the encoding and that the
# input is untouched. Exit 77 (skipped) when a tool is missing.
# Usage: requesters.sh PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

program=$1
artifacts=$2
source "$(dirname "$0")/xvfb_session.sh"
start_xvfb xdotool import base64

head -c 1000 /dev/urandom >"$work/input.bin"
cp "$work/input.bin" "$work/input.copy"
echo "old content" >"$work/existing.b64"
base64 -w 64 "$work/input.bin" | sed 's/$/\r/' >"$work/expected.b64"

start_program

# named TITLE [N]: the N-th (default first) visible window titled TITLE; fails while there is none.
named() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sed -n "${2:-1}p" || true)
  [ -n "$id" ] && echo "$id"
}
gone() { ! named "$1"; }

# The "..." buttons, 10 pixels into each, below the menu bar.
xdotool windowfocus "$window"
xdotool mousemove --window "$window" 358 63 click 1
wait_for 30 named "Select Infile" || fail "no open requester after the input \"...\""
sleep 0.5
xdotool windowfocus "$(named "Select Infile")"
xdotool type --delay 20 "$work/input.bin"
xdotool key Return
wait_for 20 gone "Select Infile" || fail "the open requester stayed"

xdotool windowfocus "$window"
xdotool mousemove --window "$window" 358 88 click 1
wait_for 30 named "Create Outfile" || fail "no save requester after the output \"...\""
sleep 0.5
xdotool windowfocus "$(named "Create Outfile")"
xdotool type --delay 20 "$work/existing.b64"
xdotool key Return
# The question before replacing: a second window with the requester's title.
wait_for 20 named "Create Outfile" 2 || fail "the save requester did not ask before replacing"
sleep 0.5
import -window root "$artifacts/requesters-replace.png"
[ "$(cat "$work/existing.b64")" = "old content" ] || fail "the file changed before Start"
xdotool windowfocus "$(named "Create Outfile" 2)"
xdotool key alt+y
wait_for 20 gone "Create Outfile" || fail "the save requester stayed"

# From the output "..." on: Tab to the mode list, "Encode", Tab over the length field to Start.
xdotool windowfocus "$window"
sleep 0.3
xdotool key --delay 100 Tab Down Tab Tab space
message_box() {
  local id
  id=$(tarnwick_windows | grep -vx "$window" | head -n1 || true)
  [ -n "$id" ] && echo "$id"
}
wait_for 30 message_box || fail "no message box after Start ($(cat "$work/app.log"))"
sleep 0.3
import -window root "$artifacts/requesters-done.png"
xdotool windowfocus "$(message_box)"
xdotool key Return

cmp "$work/existing.b64" "$work/expected.b64" || fail "the chosen output does not hold the encoding"
cmp "$work/input.bin" "$work/input.copy" || fail "the input changed"
xdotool windowfocus "$window"
sleep 0.3
xdotool key alt+f
sleep 0.5
xdotool key x
expect_exit_0 "File > Exit"
echo "PASS: both requesters chose their files, the existing output was replaced after asking"
