#!/usr/bin/env bash
# The real window program under its own Xvfb, driven by xdotool as a user would: type both paths,
# choose "Encode", set 76 characters per line, press Start, dismiss "DONE!", open and dismiss Help >
# About, leave through File > Exit.
# Checks the output against coreutils' base64 and the exit status 0. Screenshots go to the artifacts
# folder. Exit 77 (skipped) when Xvfb or xdotool is missing.
# Usage: end_to_end.sh PROGRAM ARTIFACTS_FOLDER
set -euo pipefail

program=$1
artifacts=$2
for tool in Xvfb xdotool import base64; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
mkdir -p "$artifacts"

work=$(mktemp -d /tmp/tarnwick-e2e.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -window root "$artifacts/end-to-end-failure.png" 2>/dev/null || true
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# A display of our own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_SCALE_FACTOR

head -c 4000 /dev/urandom >"$work/input.bin"
base64 -w 76 "$work/input.bin" | sed 's/$/\r/' >"$work/expected.b64"

"$program" >"$work/app.log" 2>&1 &
app_pid=$!
main_window() { xdotool search --onlyvisible --name '^Tarnwick$' | head -n1; }
wait_for 30 main_window || fail "the window did not appear"
window=$(main_window)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $window at $X,$Y, $WIDTH x $HEIGHT"
[ "$WIDTH" -eq 400 ] && [ "$HEIGHT" -eq 250 ] || fail "the window is $WIDTH x $HEIGHT, not 400 x 250"

# Into the input field (below the menu bar), then from gadget to gadget with Tab.
xdotool windowfocus "$window"
xdotool mousemove --window "$window" 160 63 click 1
sleep 0.3
xdotool key --delay 50 ctrl+a
xdotool type --delay 20 "$work/input.bin"
xdotool key --delay 100 Tab Tab ctrl+a
xdotool type --delay 20 "$work/output.b64"
xdotool key --delay 100 Tab Tab Down Tab ctrl+a
xdotool type --delay 20 "76"
xdotool key --delay 100 Tab
sleep 0.3
import -window root "$artifacts/end-to-end-filled.png"
xdotool key space

# "DONE!": a second window captioned "Tarnwick".
message_box() { xdotool search --onlyvisible --name '^Tarnwick$' | grep -vx "$window" | head -n1; }
wait_for 30 message_box || fail "no message box after Start ($(cat "$work/app.log"))"
sleep 0.5
import -window root "$artifacts/end-to-end-done.png"
[ -f "$work/output.b64" ] || fail "the output is not on disk while DONE! is shown"
box=$(message_box)
xdotool windowfocus "$box"
xdotool key Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Tarnwick\$' | grep -vxq $window" ||
  fail "the message box stayed"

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
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Tarnwick\$' | grep -vxq $window" ||
  fail "the About box stayed"

# File > Exit through the mnemonics.
xdotool windowfocus "$window"
sleep 0.3
xdotool key alt+f
sleep 0.5
xdotool key x
wait_for 20 sh -c "! kill -0 $app_pid" || fail "the program did not end after File > Exit"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"

cmp "$work/output.b64" "$work/expected.b64" || fail "the output differs from base64 -w 76 with CR LF"
echo "PASS: encoded $(wc -c <"$work/input.bin") bytes into $(wc -l <"$work/output.b64") lines; exit status 0"
