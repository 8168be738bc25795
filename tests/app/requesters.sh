#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program's file requesters under a window manager (openbox on a private Xvfb): the input
# chosen in "Select Infile", the output in "Create Outfile" naming a file that exists, which the
# requester asks before replacing; then "Encode" and Start from the keyboard. Checks that the window
# manager shows the requesters' titles alone, that the keyboard focus is back in the window after
# "Yes", that the chosen output was replaced by the encoding and that the input is untouched. The
# program runs with a home folder of its own, which holds another Qt program's QtProject.conf (where
# Qt's requesters keep their history): the run leaves that folder exactly as it found it.
# Exit 77 (skipped) when a tool is missing.
# Usage: requesters.sh PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

program=$1
artifacts=$2
source "$(dirname "$0")/xvfb_session.sh"
start_xvfb openbox xdotool xprop import base64
start_openbox

head -c 1000 /dev/urandom >"$work/input.bin"
cp "$work/input.bin" "$work/input.copy"
echo "old content" >"$work/existing.b64"
base64 -w 64 "$work/input.bin" | sed 's/$/\r/' >"$work/expected.b64"

# The home folder: configuration, cache and data in their default places inside it.
home=$work/home
mkdir -p "$home/.config"
printf '[FileDialog]\nlastVisited=file:///srv\nviewMode=List\n' >"$home/.config/QtProject.conf"
echo "# another program's file" >"$home/.profile"
# Every file and folder with its type, size, mode and modification time, and each file's checksum.
snapshot() {
  (cd "$home" && find . -printf '%p %y %s %m %T@\n' | sort && find . -type f -exec sha256sum {} + | sort)
}
snapshot >"$work/home.before"
export HOME=$home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME

start_program

# named TITLE [N]: the N-th (default first) visible window titled TITLE; fails while there is none.
named() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sed -n "${2:-1}p" || true)
  [ -n "$id" ] && echo "$id"
}
gone() { ! named "$1"; }
# The title the window manager shows for window $1.
shown_title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }

# The "..." buttons, 10 pixels into each, below the menu bar.
xdotool windowfocus "$window"
xdotool mousemove --window "$window" 358 63 click 1
wait_for 30 named "Select Infile" || fail "no open requester after the input \"...\""
sleep 0.5
title=$(shown_title "$(named "Select Infile")")
[ "$title" = "Select Infile" ] || fail "the open requester is titled \"$title\""
xdotool windowfocus "$(named "Select Infile")"
xdotool type --delay 20 "$work/input.bin"
xdotool key Return
wait_for 20 gone "Select Infile" || fail "the open requester stayed"

xdotool windowfocus "$window"
xdotool mousemove --window "$window" 358 88 click 1
wait_for 30 named "Create Outfile" || fail "no save requester after the output \"...\""
sleep 0.5
title=$(shown_title "$(named "Create Outfile")")
[ "$title" = "Create Outfile" ] || fail "the save requester is titled \"$title\""
xdotool windowfocus "$(named "Create Outfile")"
xdotool type --delay 20 "$work/existing.b64"
xdotool key Return
# The question before replacing: a second window with the requester's title.
wait_for 20 named "Create Outfile" 2 || fail "the save requester did not ask before replacing"
sleep 0.5
import -window root "$artifacts/requesters-replace.png"
[ "$(cat "$work/existing.b64")" = "old content" ] || fail "the file changed before Start"
# Answered where the window manager put the focus, on the question, as a user would.
xdotool key alt+y
wait_for 20 gone "Create Outfile" || fail "the save requester stayed"

# The keyboard focus is back in the window, on the output "...", without help: Tab to the mode
# list, "Encode", Tab over the length field to Start.
focus_in_window() { [ "$(xdotool getwindowfocus)" = "$window" ]; }
wait_for 10 focus_in_window || fail "the focus is not in the window after \"Yes\""
sleep 0.3
xdotool key --delay 100 Tab Down Tab Tab space
wait_for 30 message_box || fail "no message box after Start ($(cat "$work/app.log"))"
sleep 0.3
import -window root "$artifacts/requesters-done.png"
dismiss_message_box

cmp "$work/existing.b64" "$work/expected.b64" || fail "the chosen output does not hold the encoding"
cmp "$work/input.bin" "$work/input.copy" || fail "the input changed"
xdotool windowfocus "$window"
sleep 0.3
xdotool key alt+f
sleep 0.5
xdotool key x
expect_exit_0 "File > Exit"
snapshot >"$work/home.after"
diff "$work/home.before" "$work/home.after" >&2 || fail "the run changed the home folder (above)"
echo "PASS: both requesters chose their files, the existing output was replaced after asking;"
echo "the home folder is as it was"
