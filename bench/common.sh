# SPDX-License-Identifier: MIT
# Shared by the benchmark scripts. Source it after setting `convert` (empty for the default) and
# `here` (the bench folder).

# Makes `convert` the tarnwick-convert to time: the one given (-b), else the release build's
# (build/, `cmake --preset release`: what the package holds), else the dev build's (build-dev/,
# `cmake --preset dev`); exits 2 when there is none or it cannot be run.
find_convert() {
  if [ -z "$convert" ]; then
    local c
    for c in "$here/../build/src/cli/tarnwick-convert" "$here/../build-dev/src/cli/tarnwick-convert"; do
      [ -x "$c" ] && { convert=$c; break; }
    done
  fi
  if [ -z "$convert" ]; then
    echo "tarnwick-convert not found in build/ or build-dev/: build it (cmake --preset release &&" \
      "cmake --build --preset release) or pass -b PATH" >&2
    exit 2
  fi
  [ -x "$convert" ] || { echo "$convert: not an executable file" >&2; exit 2; }
}

# Makes `window_program` the window program to time: the one given (-w), else the release build's,
# else the dev build's; exits 2 when there is none or it cannot be run.
find_window() {
  if [ -z "$window_program" ]; then
    local w
    for w in "$here/../build/src/app/tarnwick" "$here/../build-dev/src/app/tarnwick"; do
      [ -x "$w" ] && { window_program=$w; break; }
    done
  fi
  if [ -z "$window_program" ]; then
    echo "tarnwick (the window) not found in build/ or build-dev/: build it or pass -w PATH" >&2
    exit 2
  fi
  [ -x "$window_program" ] || { echo "$window_program: not an executable file" >&2; exit 2; }
}
