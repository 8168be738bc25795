# Shared by the tests that run the real program: a private Xvfb and small helpers. Source it, then
# call start_xvfb. Sets DISPLAY, QT_QPA_PLATFORM=xcb and XDG_RUNTIME_DIR; `work` is a temporary folder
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

# A display of our own: Xvfb picks a free number and writes it to a file.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_for 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n1 "$work/display")"
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_SCALE_FACTOR
}

# The ids of the visible windows titled exactly "Tarnwick" (the main window and its message boxes).
tarnwick_windows() { xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null || true; }

# The main window's id; fails while there is none.
main_window() {
  local id
  id=$(tarnwick_windows | head -n1)
  [ -n "$id" ] && echo "$id"
}
