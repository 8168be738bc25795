#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures the project where GoogleTest cannot be found: configuring with the tests must fail with
# a message that names the package to install and the option that builds without the tests, and
# configuring with that option must then succeed.
# Usage: missing_gtest.sh CMAKE SOURCE_DIR
set -euo pipefail

cmake=$1
source=$2
work=$(mktemp -d /tmp/tarnwick-missing-gtest.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if "$cmake" -S "$source" -B "$work/with-tests" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$work/with-tests.log" 2>&1; then
  fail "configuring the tests without GoogleTest succeeded"
fi
for text in "libgtest-dev" "-DBUILD_TESTING=OFF"; do
  grep -qF -- "$text" "$work/with-tests.log" ||
    fail "the message does not name $text: $(cat "$work/with-tests.log")"
done

"$cmake" -S "$source" -B "$work/without-tests" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DBUILD_TESTING=OFF >"$work/without-tests.log" 2>&1 ||
  fail "configuring with -DBUILD_TESTING=OFF failed: $(cat "$work/without-tests.log")"
echo "PASS: the missing GoogleTest is named, and -DBUILD_TESTING=OFF configures without it"
