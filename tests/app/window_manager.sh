#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under a window manager (openbox on a private Xvfb): the outer frame, title bar and
# borders included, is 400 x 250 at the place the window centres itself on; the window asks for no
# minimise or maximise box and cannot be resized; Alt+F4 leaves the window in place for the loop,
# which ends the program with exit status 0. Exit 77 (skipped) when a tool is missing.
# Usage: window_manager.sh PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

program=$1
artifacts=$2
source "$(dirname "$0")/xvfb_session.sh"
start_xvfb openbox xdotool xprop xwininfo import
start_openbox

start_program
framed() { xprop -id "$window" _NET_FRAME_EXTENTS | grep -q '='; }
wait_for 20 framed || fail "the window manager gave the window no frame"
sleep 1
import -window root "$artifacts/window-manager.png"

# Frame extents: left, right, top, bottom. The client's place and size from xwininfo.
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
info=$(xwininfo -id "$window")
x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
width=$(sed -n 's/.*Width: *//p' <<<"$info")
height=$(sed -n 's/.*Height: *//p' <<<"$info")
read -r area_w area_h < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $3, $4}')
outer="$((x - left)),$((y - top)) $((width + left + right))x$((height + top + bottom))"
expected="$((area_w / 2 - 200)),$((area_h / 2 - 125)) 400x250"
echo "frame $left $right $top $bottom; outer frame $outer; expected $expected"
[ "$outer" = "$expected" ] || fail "the outer frame is $outer, not $expected"

# _MOTIF_WM_HINTS: flags, functions, decorations. Functions 8 (minimise) and 16 (maximise) are off,
# and so are decorations 32 and 64, their boxes.
read -r _ functions decorations _ < <(xprop -id "$window" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
(( (functions & 0x18) == 0 && (decorations & 0x60) == 0 )) ||
  fail "the window asks for a minimise or maximise box ($functions, $decorations)"
xprop -id "$window" WM_NORMAL_HINTS | grep -q "minimum size: $width by $height" ||
  fail "the window can be made smaller"
xprop -id "$window" WM_NORMAL_HINTS | grep -q "maximum size: $width by $height" ||
  fail "the window can be made larger"

# Alt+F4 through the window manager: the window stays, the loop ends the program with status 0.
xdotool windowfocus "$window"
sleep 0.3
xdotool key alt+F4
expect_exit_0 "Alt+F4"
echo "PASS: outer frame $outer; Alt+F4 ended the program with status 0"
