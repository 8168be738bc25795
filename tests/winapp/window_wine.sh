#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window on Windows: tarnwick.exe under Wine on a private Xvfb with openbox, its gadgets read
# and driven from outside by window_probe.exe, real clicks and keys sent by xdotool.
#   window_wine.sh SCENARIO WINE-RUN WINE-STATE TARNWICK.EXE PROBE.EXE LINUX-CONVERT ARTIFACTS
# Scenarios:
#   layout      the window's place, style and icon, each gadget's place, size and text; a screenshot
#   checks      Start with untouched fields (both messages), an output without a folder, drive
#               letters and "<", Tab and Enter to Start, About by its mnemonics
#   convert     an encode and a decode typed into the fields, compared byte for byte with
#               tarnwick-convert's (Linux)
#   busy        Start by a real click on a long encode, two more clicks while it runs: one more
#               conversion after it, not two
#   requesters  the open and the save requester: titles, the read-only box, a path chosen, a cancel
#   leave       File > Exit by its mnemonics, Alt+F4 and the close message each end with status 0
set -euo pipefail
scenario=$1 wine_run=$2 wine_state=$3 program_exe=$4 probe_exe=$5 linux_convert=$6 artifacts=$7
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../app/xvfb_session.sh"
start_xvfb xdotool openbox xprop convert
start_openbox
export WINE_RUN_DISPLAY=$DISPLAY

probe() { "$wine_run" "$wine_state" "$probe_exe" "$@"; }
# The Windows name of a Linux path: Wine's drive Z: is the root.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

start_window() {
  "$wine_run" "$wine_state" "$program_exe" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 60 probe layout || fail "the window did not appear"
}

# Waits for a message box, dismisses it, and fails unless it said $1 and was owned by the window.
# Whether it is kept above all other windows is not looked at: Wine 8 ignores MB_TOPMOST.
expect_message() {
  local got
  got=$(probe message 60) || fail "no message box came (expected \"$1\")"
  case $got in
    "$1|"*"|owned") ;;
    *) fail "message box \"$got\", expected \"$1\" owned by the window" ;;
  esac
}

# What tarnwick-convert (Linux) writes for `encode $1 OUT $2` or `decode $1 OUT`, into $3.
reference() {
  if [ -x "$linux_convert" ]; then
    if [ "$1" = encode ]; then
      "$linux_convert" encode "$2" "$4" "$3"
    else
      "$linux_convert" decode "$2" "$4"
    fi
  elif [ "$1" = encode ]; then
    base64 -w "$3" "$2" | sed 's/$/\r/' >"$4"
  else
    tr -d '\r' <"$2" | base64 -d >"$4"
  fi
}

# The pixels of an icon, one a line, as X gives them (ARGB in one number), every fully transparent
# pixel as 0: of the first image of the icon file $1, and of the large icon of the X window $2 as
# Wine hands it to the window manager (_NET_WM_ICON: width, height, pixels, then smaller ones).
icon_file_pixels() {
  convert "$1[0]" -depth 8 RGBA:- | od -An -v -tu1 -w4 |
    awk '{ if ($4 == 0) print 0; else printf "%.0f\n", (($4 * 256 + $1) * 256 + $2) * 256 + $3 }'
}
window_icon_pixels() {
  xprop -id "$1" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr ',' '\n' |
    awk 'NR == 1 { w = $1 } NR == 2 { h = $1 }
         NR > 2 && NR <= 2 + w * h {
           v = $1 + 0; if (v < 16777216) print 0; else printf "%.0f\n", v
         }'
}

# Whether the field $1 shows $2.
field_shows() { [ "$(probe text "$1")" = "$2" ]; }

# Gives the window the keyboard focus by a real click on its bar, which does nothing else.
focus_window() {
  local x y
  read -r x y < <(probe center msctls_progress32#0)
  xdotool mousemove --sync "$x" "$y" click 1
  sleep 0.5
}

# A Start that must end in "DONE!" with the bar full.
start_and_done() {
  probe click Button#4
  expect_message "DONE!"
  [ "$(probe progress)" = 100 ] || fail "the bar shows $(probe progress) after \"DONE!\""
}

# Waits up to 30 s for the program to end and fails unless with status 0 after $1.
expect_exit_0() {
  local status=0
  wait_for 30 program_ended || fail "the program did not end after $1"
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after $1"
}

# Set by the last line of each scenario: an error that ends a scenario early never reads as a pass.
passed=
case $scenario in
  layout)
    start_window
    layout=$(probe layout)
    read -r area_w area_h < <(echo "$layout" | awk -F'|' '$1 == "workarea" { print $4, $5 }')
    # The outer frame 400 x 250 at half the work area less half the frame, halves truncated.
    expected_window="window|$((area_w / 2 - 200))|$((area_h / 2 - 125))|400|250|Tarnwick"
    echo "$layout" | grep -qxF "$expected_window" ||
      fail "window: $(echo "$layout" | grep '^window'), expected $expected_window"
    echo "$layout" | grep -qx 'style|sysmenu' ||
      fail "the window's frame: $(echo "$layout" | grep '^style') (only the system menu wanted)"
    # Every gadget in the order made: class, x, y (the window's client area), width (a range for
    # the labels, which may grow up to the next gadget to fit the font), height, text.
    expected='Button|0|0|416|263|
Button|4|16|390|150|Convert options:
Edit|18|32|300|20|[Infile]
Button|338|32|40|20|...
Edit|18|57|300|20|[Outfile]
Button|338|57|40|20|...
Static|18|82|370|2|
Static|18|92|40-50|20|Mode: 
ComboBox|68|92|80|20|Decode
Static|18|117|40-50|20|Length: 
Edit|68|117|40|20|64
Static|118|117|120-260|20|characters per line
msctls_progress32|18|142|360|20|
Button|174|176|60|20|Start'
    gadgets=$(echo "$layout" | grep -v '^window\|^workarea\|^style')
    mismatch=$(paste -d'\n' <(echo "$expected") <(echo "$gadgets") | awk -F'|' '
      NR % 2 == 1 { want = $0; split($0, w, "|"); next }
      {
        n = split(w[4], range, "-"); low = range[1]; high = n > 1 ? range[2] : range[1]
        ok = $1 == w[1] && $2 == w[2] && $3 == w[3] && $4 >= low && $4 <= high && $5 == w[5] &&
          $6 == w[6]
        if (!ok) print "expected " want "\n     got " $0
      }')
    [ "$(echo "$gadgets" | wc -l)" -eq "$(echo "$expected" | wc -l)" ] ||
      fail "$(echo "$gadgets" | wc -l) gadgets:"$'\n'"$gadgets"
    [ -z "$mismatch" ] || fail "gadgets differ:"$'\n'"$mismatch"
    [ "$(probe progress)" = 0 ] || fail "the bar is not empty at start"
    # The window's icon is the picture of the embedded icon file, pixel for pixel.
    x_window=$(xdotool search --onlyvisible --name '^Tarnwick$' | head -n1)
    cmp -s <(icon_file_pixels "$here/../../src/app/icons/tarnwick.ico") \
      <(window_icon_pixels "$x_window") || fail "the window's icon is not the embedded picture"
    # The window as Wine shows it, with openbox's frame around it, for a person to look at.
    mkdir -p "$artifacts"
    read -r x y < <(echo "$layout" | awk -F'|' '$1 == "window" { print $2, $3 }')
    sleep 1
    import -window root -crop "420x280+$((x - 10))+$((y - 25))" "$artifacts/window-wine.png" ||
      fail "no screenshot"
    probe close
    expect_exit_0 "the close message"
    passed=yes
    ;;
  checks)
    start_window
    probe click Button#4
    expect_message "Please choose a Input-File"
    expect_message "Please choose a Output-File"
    probe no-message 1 || fail "a third message came"
    [ "$(probe progress)" = 0 ] || fail "a refused Start moved the bar"
    # An existing input and a bare file name as output: only the output is refused.
    printf 'Man' >"$work/in.bin"
    probe set Edit#0 "$(winpath "$work/in.bin")"
    probe set Edit#1 "out.txt"
    probe click Button#4
    expect_message "Please choose a Output-File"
    probe no-message 1 || fail "a second message came"
    [ ! -e "$work/out.txt" ] || fail "a refused Start wrote out.txt"
    # The path rules with drive letters: "Z:" alone is that drive's root, a folder, which passes
    # as an input; a drive that does not exist has no folder for the output; a path with "<" names
    # nothing, even where Windows' wildcards would take it for in.bin, which exists.
    probe set Edit#0 "Z:"
    probe set Edit#1 'Q:\out.txt'
    probe click Button#4
    expect_message "Please choose a Output-File"
    probe no-message 1 || fail "\"Z:\" was refused as the input"
    probe set Edit#0 "$(winpath "$work")\\in.bi<"
    probe set Edit#1 "$(winpath "$work")\\refused.txt"
    probe click Button#4
    expect_message "Please choose a Input-File"
    probe no-message 1 || fail "the folder of the output was refused"
    [ ! -e "$work/refused.txt" ] || fail "a refused Start wrote refused.txt"
    # The keyboard: Tab from the length field reaches "Start" (the bar takes no focus), and Enter
    # on it is a click.
    probe set Edit#0 "[Infile]"
    probe set Edit#1 "[Outfile]"
    read -r lx ly < <(probe center Edit#2)
    xdotool mousemove --sync "$lx" "$ly" click 1
    sleep 0.3
    xdotool key --delay 200 Tab Return
    expect_message "Please choose a Input-File"
    expect_message "Please choose a Output-File"
    # Help > About, by the keyboard: the menus' mnemonics.
    focus_window
    xdotool key --delay 300 alt+h a
    about=$(probe message 30) || fail "Alt+H, A showed no About message"
    case $about in
      Tarnwick\ -\ *'\n\nVersion: 0.03 | 105 (15.08.2013)\n\n'*'|owned') ;;
      *) fail "About: $about" ;;
    esac
    probe close
    expect_exit_0 "the close message"
    passed=yes
    ;;
  convert)
    head -c 100000 /dev/urandom >"$work/in.bin"
    reference encode "$work/in.bin" 76 "$work/expected.txt"
    start_window
    # Forward slashes in one path, backslashes in the other: both are separators.
    probe set Edit#0 "Z:${work}/in.bin"
    probe set Edit#1 "$(winpath "$work/out.txt")"
    probe select ComboBox#0 1
    probe set Edit#2 76
    start_and_done
    cmp "$work/expected.txt" "$work/out.txt" || fail "the window's encoding differs"
    probe set Edit#0 "$(winpath "$work/expected.txt")"
    probe set Edit#1 "$(winpath "$work/decoded.bin")"
    probe select ComboBox#0 0
    start_and_done
    cmp "$work/in.bin" "$work/decoded.bin" || fail "the window's decoding differs"
    probe close
    expect_exit_0 "the close message"
    passed=yes
    ;;
  busy)
    # Long enough (seconds) that the clicks land while it runs: 1 GiB of zeros, which encode as
    # fast as any bytes, in memory (/dev/shm), where the disk does not count.
    big=$(mktemp -d /dev/shm/tarnwick-busy.XXXXXX)
    trap 'cleanup; rm -rf "$big"' EXIT
    truncate -s 1G "$big/in.bin"
    start_window
    probe set Edit#0 "$(winpath "$big/in.bin")"
    probe set Edit#1 "$(winpath "$big/out.txt")"
    probe select ComboBox#0 1
    read -r sx sy < <(probe center Button#4)
    # A watcher inside Wine says at once when the window is busy, and whether it still is.
    coproc watch { "$wine_run" "$wine_state" "$probe_exe" busy-watch 30; }
    pids+=("$watch_PID")
    xdotool mousemove --sync "$sx" "$sy" click 1
    read -r -t 40 state <&"${watch[0]}" || state=
    [ "$state" = busy ] || fail "the real click on Start started no conversion"
    xdotool click --delay 150 --repeat 2 1
    echo >&"${watch[1]}"
    read -r -t 20 state <&"${watch[0]}" || state=
    [ "$state" = busy ] || fail "the conversion ended before the clicks were made ($state)"
    exec {watch[1]}>&-
    expect_message "DONE!"
    # The two clicks made meanwhile arrive as one Start: one more conversion, and no third.
    expect_message "DONE!"
    probe no-message 3 || fail "a third conversion ran"
    # 2^30 bytes: 357913942 groups, the last "AA==", in 22369622 lines of 64 (the last 24), CR LF.
    size=$(stat -c %s "$big/out.txt")
    [ "$size" -eq $((1431655768 + 2 * 22369622)) ] || fail "the window's text has $size bytes"
    [ "$(tr -d 'A\r\n' <"$big/out.txt")" = "==" ] || fail "the window's text is not all A's and =="
    [ "$(tail -c 26 "$big/out.txt" | head -c 24)" = "$(printf 'A%.0s' {1..22})==" ] ||
      fail "the window's last line is not 22 A's and =="
    probe close
    expect_exit_0 "the close message"
    passed=yes
    ;;
  requesters)
    printf 'Man' >"$work/chosen.bin"
    start_window
    probe click Button#2
    got=$(probe requester "Select Infile" "$(winpath "$work/chosen.bin")") ||
      fail "no requester \"Select Infile\""
    [ "$got" = "requester|Select Infile|no-read-only-box" ] || fail "open requester: $got"
    wait_for 10 field_shows Edit#0 "$(winpath "$work/chosen.bin")" ||
      fail "the input field shows \"$(probe text Edit#0)\""
    probe click Button#3
    got=$(probe requester "Create Outfile" "$(winpath "$work/new.txt")") ||
      fail "no requester \"Create Outfile\""
    [ "$got" = "requester|Create Outfile|no-read-only-box" ] || fail "save requester: $got"
    wait_for 10 field_shows Edit#1 "$(winpath "$work/new.txt")" ||
      fail "the output field shows \"$(probe text Edit#1)\" (no extension may be added)"
    # A cancelled requester leaves the field as it was.
    probe click Button#2
    probe requester "Select Infile" >/dev/null || fail "no requester the second time"
    sleep 1
    field_shows Edit#0 "$(winpath "$work/chosen.bin")" || fail "a cancel changed the field"
    probe close
    expect_exit_0 "the close message"
    passed=yes
    ;;
  leave)
    start_window
    focus_window
    xdotool key --delay 300 alt+f x
    expect_exit_0 "File > Exit (Alt+F, X)"
    start_window
    focus_window
    xdotool key alt+F4
    expect_exit_0 "Alt+F4"
    start_window
    probe close
    expect_exit_0 "the close message"
    passed=yes
    ;;
  *)
    fail "unknown scenario $scenario"
    ;;
esac
[ "$passed" = yes ] || fail "the scenario $scenario ended early"
echo "PASS: $scenario"
