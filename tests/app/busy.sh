#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Input that comes while a conversion runs, under a window manager (openbox on a private Xvfb). The
# window handles nothing during a conversion; what came meanwhile is carried out after its "DONE!":
# three clicks on Start during a long encoding give exactly one more encoding, and Alt+F4 during
# that one ends the program with exit status 0 once its "DONE!" is dismissed.
# Exit 77 (skipped) when a tool is missing.
# Usage: busy.sh PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

program=$1
artifacts=$2
source "$(dirname "$0")/xvfb_session.sh"
start_xvfb openbox xdotool xprop import
start_openbox

# A sparse input of 2 GiB: encoded in a few seconds, long enough to click into. (512 MiB, with its
# text synced to a disk, took about 0.7 s in the window, less than the clicks below need.)
size=$((2048 * 1024 * 1024))
truncate -s "$size" "$work/big.bin"
# Its Base64 text in lines of 64, each ended by CR LF.
chars=$(((size + 2) / 3 * 4))
expected_size=$((chars + 2 * ((chars + 63) / 64)))

start_program
type_paths "$work/big.bin" "$work/out.b64"
xdotool key --delay 50 Tab Tab Down
sleep 0.3

# Start, at (174, 176) below the menu bar; then three more clicks on it while the encoding runs.
xdotool mousemove --window "$window" 204 207 click 1
sleep 0.5
no_message_box || fail "the encoding ended before the clicks; the test needs a longer one"
xdotool click --repeat 3 --delay 150 1
no_message_box || fail "the encoding ended during the clicks; the test needs a longer one"
wait_for 60 message_box || fail "no DONE! after the first encoding"
import -window root "$artifacts/busy-first-done.png"
dismiss_message_box

# The three clicks: one more encoding, running now. Alt+F4 while it runs.
sleep 0.3
no_message_box || fail "no second encoding after the clicks"
program_ended && fail "the program ended after the first DONE!"
xdotool key alt+F4
sleep 0.3
no_message_box || fail "the second encoding ended before Alt+F4; the test needs a longer one"
wait_for 60 message_box || fail "no DONE! after the second encoding (the clicks were lost)"
program_ended && fail "the program ended before the second DONE! was dismissed"
dismiss_message_box

# The close ends the program; a third encoding would show a third DONE! first.
deadline=$((SECONDS + 30))
until program_ended; do
  message_box >/dev/null && fail "a third encoding ran after three clicks"
  [ "$SECONDS" -lt "$deadline" ] || fail "the program did not end after Alt+F4 (the close was lost)"
  sleep 0.2
done
expect_exit_0 "Alt+F4 during the second encoding"
actual_size=$(stat -c %s "$work/out.b64")
[ "$actual_size" -eq "$expected_size" ] || fail "the output holds $actual_size bytes, not $expected_size"
echo "PASS: three clicks during an encoding gave one more; Alt+F4 during it ended the program with 0"
