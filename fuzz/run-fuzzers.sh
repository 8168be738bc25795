#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for a while, one after the other, starting from the seed corpus.
#
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
#
# BUILD_DIR is a build configured with CC=clang CXX=clang++ -DTARNWICK_BUILD_FUZZ=ON (see
# fuzz/README.md) and built with `cmake --build BUILD_DIR --target fuzz`. The corpus each run grows is
# kept in BUILD_DIR/fuzz-corpus/TARGET (the seeds in fuzz/corpus stay untouched); an input that fails
# is written to BUILD_DIR/fuzz-artifacts/ and the script exits non-zero. The last lines of each log
# (executions, coverage, peak memory) are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]}
seconds=${2:?usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]}
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_decode fuzz_roundtrip fuzz_convert)

status=0
for t in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts"
  log="$build/fuzz-logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== $t: ${seconds}s"
  if "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
      -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$artifacts/$t-" \
      "$corpus" fuzz/corpus/"$t" >"$log" 2>&1; then
    grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" || true
  else
    status=1
    echo "$t FAILED; log: $log"
    tail -n 40 "$log"
  fi
done
exit $status
