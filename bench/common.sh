# SPDX-License-Identifier: MIT
# Shared by the benchmark scripts. Source it after setting `convert` (empty for the default) and
# `here` (the bench folder).

# Makes `convert` the tarnwick-convert to time: the one given, else build-bench's, else build's; exits 2
# when there is none.
find_convert() {
  if [ -z "$convert" ]; then
    local c
    for c in "$here/../build-bench/src/cli/tarnwick-convert" "$here/../build/src/cli/tarnwick-convert"; do
      [ -x "$c" ] && { convert=$c; break; }
    done
  fi
  [ -n "$convert" ] && [ -x "$convert" ] || { echo "tarnwick-convert not found; pass -b PATH" >&2; exit 2; }
}
