#!/usr/bin/env bash
# tarnwick-convert against coreutils base64 as an independent reference: for random files of many
# sizes and several line lengths, `encode` writes exactly what `base64 -w N` writes with every line
# ended by CR LF (and one CR LF after the whole text for -w 0 and for an empty input), and `decode`
# gives the original bytes back. Errors leave an existing output byte-identical and exit 1.
# Usage: coreutils_test.sh PATH/TO/tarnwick-convert
set -u
convert=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0
check() {  # check NAME COMMAND...: counts and reports one case
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

expected_text() {  # expected_text FILE WIDTH
  if [ "$2" -eq 0 ] || [ ! -s "$1" ]; then
    base64 -w 0 "$1"
    printf '\r\n'
  else
    base64 -w "$2" "$1" | sed 's/$/\r/'
  fi
}

encode_matches() {  # encode_matches SIZE WIDTH
  head -c "$1" /dev/urandom > "in.bin"
  "$convert" encode ./in.bin ./out.txt "$2" > msg.txt || return 1
  [ "$(cat msg.txt)" = "DONE!" ] || return 1
  expected_text in.bin "$2" > ref.txt
  cmp -s out.txt ref.txt || return 1
  "$convert" decode ./out.txt ./back.bin > /dev/null || return 1
  cmp -s back.bin in.bin
}

for size in 0 1 2 3 4 5 47 48 49 56 57 58 100 1000 4095 65536 786431 786432 786433 1048577 3000001; do
  for width in 0 1 4 64 76 1000; do
    [ "$width" -eq 1 ] && [ "$size" -gt 100000 ] && continue
    check "encode $size bytes, $width per line" encode_matches "$size" "$width"
  done
done

# The length defaults to 64; coreutils' own wrapped and unwrapped text decodes too.
head -c 10000 /dev/urandom > in.bin
check "default length" bash -c '"$0" encode ./in.bin ./out.txt >/dev/null && base64 -w 64 in.bin | sed "s/\$/\r/" | cmp -s - out.txt' "$convert"
base64 in.bin > lf.txt
check "decode of LF lines" bash -c '"$0" decode ./lf.txt ./back.bin >/dev/null && cmp -s back.bin in.bin' "$convert"

# Each error: exit status 1, a message on standard error, and an existing output left byte-identical.
fails_cleanly() {  # fails_cleanly EXPECTED_MESSAGE ARGS...
  local want=$1
  shift
  printf 'precious' > keep.bin
  "$convert" "$@" > out.log 2> err.log
  local status=$?
  [ "$status" -eq 1 ] && grep -qF "$want" err.log && [ "$(cat keep.bin)" = "precious" ] &&
    [ -z "$(ls -A | grep -vE '^(in.bin|keep.bin|out.log|err.log|bad.txt|dir|out.txt|ref.txt|msg.txt|back.bin|lf.txt)$')" ]
}
printf 'TWFu\r\nTW!u\r\n' > bad.txt
mkdir -p dir
check "invalid character" fails_cleanly "Bad Base64 input character at 6: 33" decode ./bad.txt ./keep.bin
check "unopenable input" fails_cleanly "Cannot open the input file" encode ./dir ./keep.bin
check "missing input" fails_cleanly "Please choose a Input-File" encode ./missing ./keep.bin
check "output folder missing" fails_cleanly "Please choose a Output-File" encode ./in.bin ./nofolder/keep.bin
check "negative length" fails_cleanly "negative" encode ./in.bin ./keep.bin -5
check "output is a folder" fails_cleanly "Cannot create the output file" encode ./in.bin ./dir
check "usage" fails_cleanly "usage:" encode
if [ "$(id -u)" -ne 0 ]; then  # root may write anywhere
  chmod a-w keep.bin
  check "read-only output" fails_cleanly "Cannot create the output file" encode ./in.bin ./keep.bin
  chmod u+w keep.bin
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
