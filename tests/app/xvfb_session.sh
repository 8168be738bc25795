# SPDX-License-Identifier: MIT
# Shared by the tests that run the real program: a private Xvfb and small helpers. Set `program` and
# `artifacts`, source it, then call start_xvfb. Sets DISPLAY, QT_QPA_PLATFORM=xcb and XDG_RUNTIME_DIR; `work` is a temporary folder
# removed at exit together with every process listed in `pids`.

work=$(mktemp -d /tmp/tarnwick-x11.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/app.log" ]; then
    echo "--- the program's output:" >&2
    cat "$work/app.log" >&2
  fi
  if [ -n "${DISPLAY:-}" ] && [ -n "${artifacts:-}" ]; then
    import -window root "$artifacts/$(basename "$0" .sh)-failure.png" 2>/dev/null || true
  fi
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

# Skips the test (exit 77) unless Xvfb and every tool named are installed; then starts a display of
# our own: Xvfb picks a free number and writes it to a file.
start_xvfb() {
  local tool
  for tool in Xvfb "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  mkdir -p "$artifacts"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_SCALE_FACTOR
}

# Starts openbox as the window manager (the tests that need one list openbox and xprop for
# start_xvfb) and waits until it has taken the display.
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not start"
}

# The ids of the visible windows titled exactly "Tarnwick" (the main window and its message boxes).
tarnwick_windows() { xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null || true; }

# The main window's id; fails while there is none.
main_window() {
  local id
  id=$(tarnwick_windows | head -n1)
  [ -n "$id" ] && echo "$id"
}

# Starts the program, its output going to $work/app.log, and waits for its window: sets app_pid and
# window.
start_program() {
  "$program" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 30 main_window || fail "the window did not appear"
  window=$(main_window)
  sleep 0.5
}

# Clicks into the input field (below the menu bar), types $1 there and, two Tabs on, $2 into the
# output field, where the focus stays.
type_paths() {
  xdotool windowfocus "$window"
  xdotool mousemove --window "$window" 160 63 click 1
  sleep 0.3
  xdotool key --delay 50 ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key --delay 100 Tab Tab ctrl+a
  xdotool type --delay 20 "$2"
}

# A message box: a visible window titled "Tarnwick" other than the main window; fails while there
# is none.
message_box() {
  local id
  id=$(tarnwick_windows | grep -vx "$window" | head -n1 || true)
  [ -n "$id" ] && echo "$id"
}
no_message_box() { ! message_box; }

# Dismisses the message box with Return and waits until it has gone.
dismiss_message_box() {
  xdotool windowfocus "$(message_box)"
  xdotool key Return
  wait_for 10 no_message_box || fail "the message box stayed"
}

program_ended() { ! kill -0 "$app_pid" 2>/dev/null; }

# Waits up to 20 seconds for the program to end after $1 (what was done), and fails unless its exit
# status is 0.
expect_exit_0() {
  wait_for 20 program_ended || fail "the program did not end after $1"
  local status=0
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after $1"
}
