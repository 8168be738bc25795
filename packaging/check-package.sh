#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from a finished build tree and checks it as a user and a distribution
# would: every file where Linux desktops and man look for it, the hardening of both programs,
# lintian with no error and no warning, and both programs run from an unpacked copy. It never
# touches the system's packages unless asked: with --install (TARNWICK_PACKAGE_INSTALL_TEST, which
# scripts/test sets in CI) and as root it also installs the package with dpkg -i, starts the
# installed program and removes the package again.
# Exit 77 (skipped) when a tool is missing.
# Usage: check-package.sh [--install] BUILD_DIR APP_ID
set -euo pipefail

install=""
if [ "${1:-}" = --install ]; then install=yes; shift; fi
build=$(cd "$1" && pwd)
id=$2
for tool in cpack dpkg-deb desktop-file-validate appstreamcli lintian readelf gzip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tarnwick-package.XXXXXX)
installed=""
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$installed" ]; then dpkg -r tarnwick >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/tarnwick_*.deb)
echo "built $(basename "$deb")"

# The files.
expected=(
  usr/bin/tarnwick
  usr/bin/tarnwick-convert
  usr/share/man/man1/tarnwick.1.gz
  usr/share/man/man1/tarnwick-convert.1.gz
  usr/share/bash-completion/completions/tarnwick-convert
  usr/share/doc/tarnwick/copyright
  usr/share/doc/tarnwick/changelog.gz
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/48x48/apps/$id.png"
  "usr/share/icons/hicolor/128x128/apps/$id.png"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
)
root=$work/root
dpkg-deb -x "$deb" "$root"
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
for program in tarnwick tarnwick-convert; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"
grep -q '<binary>tarnwick-convert</binary>' "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo does not name tarnwick-convert"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt Widgets"
dpkg-deb -f "$deb" Recommends | grep -q qt6-translations-l10n ||
  fail "the package does not recommend qt6-translations-l10n"

# The release in the metainfo is the changelog's.
changelog_version=$(gzip -dc "$root/usr/share/doc/tarnwick/changelog.gz" | head -1 | sed 's/^tarnwick (\([^)]*\)).*/\1/')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's version $changelog_version is not the package's"
grep -q "<release version=\"$changelog_version\" date=\"[0-9-]*\"/>" \
  "$root/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo's release is not $changelog_version"

# The hardening of Debian's own packages: position-independent, read-only relocations bound at
# start, stack protector, fortified libc calls; stripped.
for program in tarnwick tarnwick-convert; do
  binary=$root/usr/bin/$program
  readelf -h "$binary" | grep -q 'Type:.*DYN' || fail "$program is not position-independent"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -dW "$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$program is not bound at start"
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
  grep -Eq '__[a-z_]+_chk' <<<"$symbols" || fail "$program calls no fortified functions"
  # Stripped as Debian strips: no symbol table, and no .comment naming the compiler.
  sections=$(readelf -SW "$binary")
  ! grep -q '\.symtab' <<<"$sections" || fail "$program is not stripped"
  ! grep -q '\.comment' <<<"$sections" || fail "$program keeps its .comment section"
done

# lintian: no error, no warning (its informational notes are shown too).
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log" >&2
  fail "lintian"
}
echo "--- lintian:"
cat "$work/lintian.log"
echo "--- (end of lintian's output)"

# Both programs run from the unpacked copy.
head -c 100000 /dev/urandom >"$work/input.bin"
"$root/usr/bin/tarnwick-convert" encode "$work/input.bin" "$work/input.b64" 76 >/dev/null ||
  fail "the unpacked tarnwick-convert could not encode"
"$root/usr/bin/tarnwick-convert" decode "$work/input.b64" "$work/again.bin" >/dev/null ||
  fail "the unpacked tarnwick-convert could not decode"
cmp -s "$work/input.bin" "$work/again.bin" || fail "the round trip through tarnwick-convert differs"
if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tarnwick" 2>"$work/nodisplay.log"; then
  fail "the unpacked tarnwick started without a display"
fi
grep -q "graphical session" "$work/nodisplay.log" || fail "no plain message without a display"

# Starts the program at $1 offscreen and checks that it keeps running until it is stopped.
check_starts() {
  XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen "$1" >"$work/run.log" 2>&1 &
  pid=$!
  sleep 2  # the window is up well within this; a failing start ends at once
  kill -0 "$pid" 2>/dev/null || fail "$1 ended at once: $(cat "$work/run.log")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}
check_starts "$root/usr/bin/tarnwick"

if [ -z "$install" ]; then
  echo "PASS (unpacked only; --install also installs it into this system)"
  exit 0
fi
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "PASS (unpacked only: installing needs root)"
  exit 0
fi
if dpkg-query -W -f='${Status}' tarnwick 2>/dev/null | grep -q 'install ok installed'; then
  echo "PASS (unpacked only: a tarnwick package is installed already and is left alone)"
  exit 0
fi

# dpkg -i, waiting up to a minute while another dpkg or apt holds the package database.
deadline=$((SECONDS + 60))
until dpkg -i "$deb" >"$work/dpkg.log" 2>&1; do
  grep -qi 'lock' "$work/dpkg.log" && [ "$SECONDS" -lt "$deadline" ] || fail "dpkg -i: $(cat "$work/dpkg.log")"
  sleep 2
done
installed=yes
for file in "${expected[@]}"; do
  [ -f "/$file" ] || fail "/$file is missing after dpkg -i"
done
dpkg -L tarnwick | grep -qx /usr/bin/tarnwick || fail "dpkg -L does not list /usr/bin/tarnwick"
check_starts /usr/bin/tarnwick

deadline=$((SECONDS + 60))
until dpkg -r tarnwick >"$work/dpkg.log" 2>&1; do
  grep -qi 'lock' "$work/dpkg.log" && [ "$SECONDS" -lt "$deadline" ] || fail "dpkg -r: $(cat "$work/dpkg.log")"
  sleep 2
done
installed=""
[ ! -e /usr/bin/tarnwick ] || fail "/usr/bin/tarnwick stayed after dpkg -r"
echo "PASS (installed with dpkg -i, started, removed)"
