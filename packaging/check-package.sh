#!/usr/bin/env bash
# Builds the Debian package from a finished build tree and checks that every file lands where Linux
# desktops look for it. As root (as in CI) it also installs the package with dpkg -i, checks the
# installed files, starts the installed program offscreen and removes the package again; otherwise
# it checks the unpacked package only. Exit 77 (skipped) when dpkg-deb or cpack is missing.
# Usage: check-package.sh BUILD_DIR APP_ID
set -euo pipefail

build=$1
id=$2
for tool in cpack dpkg-deb desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tarnwick-package.XXXXXX)
installed=""
cleanup() {
  if [ -n "$installed" ]; then dpkg -r tarnwick >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/tarnwick_*.deb)
echo "built $(basename "$deb")"

expected=(
  usr/bin/tarnwick
  usr/bin/tarnwick-convert
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/128x128/apps/$id.png"
)
dpkg-deb -x "$deb" "$work/root"
for file in "${expected[@]}"; do
  [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done
[ -x "$work/root/usr/bin/tarnwick" ] || fail "/usr/bin/tarnwick is not executable"
desktop-file-validate "$work/root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "appstreamcli validate"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt Widgets"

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

# The installed program starts and keeps running until it is stopped.
XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen /usr/bin/tarnwick >"$work/run.log" 2>&1 &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || fail "the installed program ended at once: $(cat "$work/run.log")"
kill "$pid"
wait "$pid" 2>/dev/null || true

deadline=$((SECONDS + 60))
until dpkg -r tarnwick >"$work/dpkg.log" 2>&1; do
  grep -qi 'lock' "$work/dpkg.log" && [ "$SECONDS" -lt "$deadline" ] || fail "dpkg -r: $(cat "$work/dpkg.log")"
  sleep 2
done
installed=""
[ ! -e /usr/bin/tarnwick ] || fail "/usr/bin/tarnwick stayed after dpkg -r"
echo "PASS (installed with dpkg -i, started, removed)"
