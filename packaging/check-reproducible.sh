#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from one finished build tree several times and checks that a release
# gives the same bytes each time:
#   - two builds in different folders, seconds apart (each cpack run takes several), with umask 022
#     as dpkg-buildpackage sets it, are the same .deb byte for byte;
#   - every time stamp in them (files, folders, control files) is the time of the changelog's first
#     entry, as dpkg-parsechangelog reads it, when the environment sets no SOURCE_DATE_EPOCH;
#   - a build with umask 077 holds the same control and data archives (only the modes that ar
#     writes into its own member headers follow the umask);
#   - a SOURCE_DATE_EPOCH set in the environment wins over the changelog's.
# Prints the checksum of the package. Exit 77 (skipped) when a tool is missing.
# Usage: check-reproducible.sh BUILD_DIR CHANGELOG
set -euo pipefail

build=$(cd "$1" && pwd)
changelog=$2
for tool in cpack ar tar dpkg-parsechangelog sha256sum; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/tarnwick-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# build NAME UMASK [SOURCE_DATE_EPOCH]: builds the package in $work/NAME and unpacks its members
# into $work/NAME/members.
build() {
  local name=$1 mask=$2 epoch=${3:-}
  mkdir -p "$work/$name/members"
  (
    cd "$work/$name"
    umask "$mask"
    if [ -n "$epoch" ]; then export SOURCE_DATE_EPOCH=$epoch; else unset SOURCE_DATE_EPOCH; fi
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/$name" >cpack.log 2>&1
  ) || fail "cpack ($name): $(cat "$work/$name/cpack.log")"
  local debs=("$work/$name"/tarnwick_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack ($name) wrote no single package"
  cp "${debs[0]}" "$work/$name.deb"
  (cd "$work/$name/members" && ar x "$work/$name.deb")
}

# times NAME: the distinct modification times, in seconds, of every entry of both archives of NAME.
times() {
  local archive
  for archive in "$work/$1"/members/control.tar.* "$work/$1"/members/data.tar.*; do
    tar --utc --full-time -tvf "$archive" | awk '{ print $4 " " $5 }'
  done | sort -u | while read -r stamp; do date -u -d "$stamp" +%s; done
}

# Says what differs between the packages A and B, for the failure message.
show_difference() {
  local member
  for member in $(ls "$work/$1/members"); do
    cmp -s "$work/$1/members/$member" "$work/$2/members/$member" && continue
    echo "--- $member differs:" >&2
    case $member in
      *.tar.*)
        diff <(tar --utc --full-time -tvf "$work/$1/members/$member") \
          <(tar --utc --full-time -tvf "$work/$2/members/$member") >&2 || true
        ;;
    esac
  done
  diff <(TZ=UTC ar tv "$work/$1.deb") <(TZ=UTC ar tv "$work/$2.deb") >&2 || true
}

release=$(dpkg-parsechangelog -l "$changelog" -STimestamp)

build first 022
build second 022
if ! cmp -s "$work/first.deb" "$work/second.deb"; then
  show_difference first second
  fail "two builds of the same tree differ (above)"
fi
[ "$(times first)" = "$release" ] ||
  fail "time stamps $(times first | tr '\n' ' ')are not the changelog's $release"

build strict 077
for member in $(ls "$work/first/members"); do
  cmp -s "$work/first/members/$member" "$work/strict/members/$member" || {
    show_difference first strict
    fail "$member differs under umask 077 (above)"
  }
done

chosen=$((release + 86400))
build chosen 022 "$chosen"
[ "$(times chosen)" = "$chosen" ] ||
  fail "with SOURCE_DATE_EPOCH=$chosen the time stamps are $(times chosen | tr '\n' ' ')"

echo "sha256 of both builds: $(sha256sum <"$work/first.deb" | cut -d' ' -f1)"
echo "PASS: the same bytes each build; time stamps from the changelog ($release) or SOURCE_DATE_EPOCH"
