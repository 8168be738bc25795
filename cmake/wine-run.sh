#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine in a throw-away prefix and home of its own, never in the
# caller's: wine-run.sh STATE-FOLDER PROGRAM.exe [ARGUMENTS...]
# STATE-FOLDER (the build's wine/) holds prefix/, home/ and tmp/ (the wineserver's socket folder).
# The first run makes the prefix (about 20 s, once). `wine-run.sh STATE-FOLDER --start` starts the
# prefix's wineserver to stay until `wine-run.sh STATE-FOLDER --stop`; without --start, each run
# keeps it for a minute.
# Windows show on no display unless WINE_RUN_DISPLAY names one (the window's tests give their own
# Xvfb); the caller's DISPLAY is never used.
# Output is Wine's silence (WINEDEBUG=-all) and the program's own; the exit status is the program's.
set -euo pipefail
state=$1
shift
mkdir -p "$state/home"
state=$(cd "$state" && pwd)
export WINEPREFIX=$state/prefix HOME=$state/home WINEDEBUG=-all WINEARCH=win64
# The wineserver's socket folder too (wine-XXXXXX), where its path is short enough for a socket.
if [ ${#state} -lt 60 ]; then
  mkdir -p "$state/tmp"
  export TMPDIR=$state/tmp
fi
# No Mono or Gecko installer, no menus or file associations in the home.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${WINE_RUN_DISPLAY:-}" ]; then export DISPLAY=$WINE_RUN_DISPLAY; fi

persist=-p60
if [ "${1:-}" = --start ]; then
  persist=-p
elif [ "${1:-}" = --stop ]; then
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  exit 0
fi

# The prefix is made once, and a wineserver started with Wine's own services, each away from this
# program's output, which a caller may read to its end (the discovery of the test cases does): a
# server or service that Wine starts for the program itself would hold that output open. The server
# stays (a minute after its last program, or until --stop), so that the next start is quick. Runs
# that come at the same time take turns here.
(
  flock 9
  if [ ! -f "$WINEPREFIX/.tarnwick-ready" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w 9>&-
    touch "$WINEPREFIX/.tarnwick-ready"
  fi
  # Status 0: a new server (2: one was running, with its services).
  if wineserver $persist </dev/null >/dev/null 2>&1 9>&-; then
    wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$state/prefix.lock"
[ "$persist" = -p ] && exit 0
exec wine "$@"
