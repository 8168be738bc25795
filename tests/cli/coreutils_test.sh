#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarnwick-convert against coreutils base64 as an independent reference: for random files of many
# sizes and several line lengths, `encode` writes exactly what `base64 -w N` writes with every line
# ended by CR LF (and one CR LF after the whole text for -w 0 and for an empty input), and `decode`
# gives the original bytes back, silently; with the input and the output as files, as "-" (standard
# input and output), left out (a filter, with -w), as pipes, and with /dev/stdout into a pipe. Usage
# errors exit 2 with a hint at --help, failed conversions exit 1 with one line on standard error and
# leave an existing output byte-identical.
# Usage: coreutils_test.sh PATH/TO/tarnwick-convert VERSION
set -u
convert=$1
work=$(mktemp -d)
trap 'wait; rm -rf "$work"' EXIT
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
export -f expected_text

# convert_via WAY MODE IN OUT [LENGTH]: one conversion with IN and OUT as files, as "-", left out, as
# pipes or as /dev/stdout into a pipe; fails unless it succeeds silently.
convert_via() {
  local way=$1 mode=$2 in=$3 out=$4
  shift 4
  case $way in
    file) "$convert" "$mode" "$in" "$out" "$@" > msg.txt 2>&1 ;;
    dash) "$convert" "$mode" - - "$@" < "$in" > "$out" 2> msg.txt ;;
    pipe) cat "$in" | "$convert" "$mode" /dev/stdin - "$@" 2> msg.txt | cat > "$out" ;;
    filter) "$convert" ${1:+-w "$1"} "$mode" < "$in" > "$out" 2> msg.txt ;;
    devstdout) "$convert" "$mode" "$in" /dev/stdout "$@" 2> msg.txt | cat > "$out" ;;
  esac || return 1
  [ ! -s msg.txt ]
}

round_trip() {  # round_trip WAY SIZE WIDTH
  head -c "$2" /dev/urandom > in.bin
  convert_via "$1" encode in.bin out.txt "$3" || return 1
  expected_text in.bin "$3" > ref.txt
  cmp -s out.txt ref.txt || return 1
  convert_via "$1" decode out.txt back.bin || return 1
  cmp -s back.bin in.bin
}

# The cases on a terminal mostly wait, for a slowed-down or stalled input: each runs in the
# background in a folder of its own while the rest goes on, and is counted at the end (settle).
started=()  # "PID NAME" of each case started by meanwhile
meanwhile() {  # meanwhile NAME COMMAND...: check NAME COMMAND..., in the background
  local dir=meanwhile.${#started[@]}
  mkdir "$dir"
  (cd "$dir" && "${@:2}") &
  started+=("$! $1")
}
settle() {  # waits for each case started by meanwhile and counts it
  local entry
  for entry in "${started[@]}"; do check "${entry#* }" wait "${entry%% *}"; done
  started=()
}

# On a terminal (script makes one), a conversion that takes more than a second shows a progress line
# on standard error, whose share grows, says "syncing…" while the output is synced, and clears it at
# the end; with -q it shows none, and where standard error is no terminal neither. Each read is
# slowed down by strace, 10 ms: the 10 MB input takes some 3 s, in which the line (drawn from the
# first second on, five times a second at most) is drawn about ten times.
if command -v script >/dev/null && command -v strace >/dev/null; then
  head -c 10000000 /dev/urandom > slow.bin
  slowed="strace -f -o /dev/null -e inject=read:delay_exit=10000 $convert"
  # (A sanitizer build's leak checker cannot work under a tracer.)
  slowly() {  # slowly ARGS...: tarnwick-convert ARGS on a terminal, each read slowed down
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" script -qec "$slowed $* ../slow.bin slow.txt" /dev/null
  }
  # The share grows with the work, and the sync of the output at the end is said as such.
  shows_progress() {
    slowly encode > tty.log && grep -q 'tarnwick-convert: .*% .* of 10 MiB .*MiB/s' tty.log &&
      [ "$(tr '\r' '\n' < tty.log | grep -c '%')" -ge 3 ] &&
      [ "$(tr '\r' '\n' < tty.log | grep -o '^tarnwick-convert: *[0-9]*%' | tr -dc '0-9\n' | sort -n -c && echo sorted)" = sorted ] &&
      tr '\r' '\n' < tty.log | grep -q '^tarnwick-convert: syncing…' &&
      [ "$(tail -c 4 tty.log | od -An -c | tr -d ' ')" = '\r033[K' ]
  }
  meanwhile "progress on a terminal" shows_progress
  quiet_on_terminal() { [ -z "$(slowly -q encode)" ]; }
  meanwhile "no progress with -q" quiet_on_terminal
  off_terminal() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" $slowed encode ../slow.bin slow.txt 2>&1 | cmp -s - /dev/null
  }
  meanwhile "no progress off a terminal" off_terminal
fi

# On a terminal, an input of unknown size (a pipe that stops for 1.5 s after its first MB, longer
# than the second before the line shows) shows the bytes read and the rate once its bytes come
# again, no percentage, and clears the line at the end.
if command -v script >/dev/null; then
  head -c 3000000 /dev/urandom > pause.bin
  "$convert" encode pause.bin pause.txt
  shows_bytes() {  # shows_bytes MODE IN OUT
    script -qec "(head -c 1000000 ../$2; sleep 1.5; tail -c +1000001 ../$2) | $convert $1 - $3" /dev/null > tty.log &&
      tr '\r' '\n' < tty.log | grep -Eq '^tarnwick-convert: [0-9]+\.[0-9] MiB  [0-9]+\.[0-9] MiB/s' && ! grep -q % tty.log &&
      [ "$(tail -c 4 tty.log | od -An -c | tr -d ' ')" = '\r033[K' ]
  }
  meanwhile "bytes and rate of a pipe, encoding" shows_bytes encode pause.bin out.txt
  meanwhile "bytes and rate of a pipe, decoding" shows_bytes decode pause.txt back.bin
  # A pipe whose writer stalls after its first MB: the line says how much was read and that the
  # conversion waits for input, while it waits. The writer goes on once that line is on the screen,
  # or 30 s on, when the case fails.
  waits() {  # waits MODE IN OUT
    local seen="grep -q 'tarnwick-convert: 1\.0 MiB read, waiting for input' tty.log"
    script -qec "(head -c 1000000 ../$2; i=0; until $seen || [ \$i -ge 300 ]; do sleep 0.1; i=\$((i + 1)); done
      tail -c +1000001 ../$2) | $convert $1 - $3" /dev/null > tty.log &&
      tr '\r' '\n' < tty.log | grep -Eq '^tarnwick-convert: 1\.0 MiB read, waiting for input' &&
      [ "$(tail -c 4 tty.log | od -An -c | tr -d ' ')" = '\r033[K' ]
  }
  meanwhile "a stalled pipe, encoding" waits encode pause.bin out.txt
  meanwhile "a stalled pipe, decoding" waits decode pause.txt back.bin
  # With -q nothing, over a stall of 2.5 s: the line shows 1 to 1.5 s into a stall (a wait of a
  # second, seen by a watcher that looks twice a second).
  quiet_stall() {
    script -qec "(head -c 1000000 ../pause.bin; sleep 2.5; tail -c +1000001 ../pause.bin) | $convert -q encode - out.txt" /dev/null > tty.log &&
      [ ! -s tty.log ]
  }
  meanwhile "a stalled pipe, quiet" quiet_stall
fi

for size in 0 1 2 3 4 5 47 48 49 56 57 58 100 1000 4095 65536 786431 786432 786433 1048577 3000001; do
  for width in 0 1 4 64 76 1000; do
    [ "$width" -eq 1 ] && [ "$size" -gt 100000 ] && continue
    check "file: $size bytes, $width per line" round_trip file "$size" "$width"
  done
done
for way in dash pipe filter devstdout; do
  for size in 0 1 58 786433 3000001; do
    for width in 0 64 76; do
      check "$way: $size bytes, $width per line" round_trip "$way" "$size" "$width"
    done
  done
done

# The length defaults to 64 and may be given as -w N or --wrap=N (abbreviated too); OUT defaults to
# standard output, IN too; coreutils' own wrapped and unwrapped text decodes too; a plain name is a
# file in the current folder.
head -c 10000 /dev/urandom > in.bin
encodes_as() {  # encodes_as WIDTH ARGS...: encoding with ARGS writes lines of WIDTH
  local width=$1
  shift
  expected_text in.bin "$width" > ref.txt
  "$convert" "$@" > msg.txt 2>&1 && [ ! -s msg.txt ] && cmp -s out.txt ref.txt
}
check "default length" encodes_as 64 encode in.bin out.txt
check "-w" encodes_as 76 -w 76 encode in.bin out.txt
check "--wrap=" encodes_as 0 encode --wrap=0 in.bin out.txt
check "--wr" encodes_as 5 encode in.bin out.txt --wr 5
check "-w and the same LENGTH" encodes_as 76 -w76 encode in.bin out.txt 76
check "OUT left out" bash -c '"$0" encode in.bin > out.txt && expected_text in.bin 64 | cmp -s - out.txt' "$convert"
check "IN and OUT left out" bash -c '"$0" encode -w 76 < in.bin > out.txt && "$0" decode < out.txt | cmp -s - in.bin' "$convert"
# As base64, openssl base64 and python3 -m base64: without a mode word the input is encoded, and -d
# (--decode) decodes.
check "no mode word encodes, -d decodes" bash -c '"$0" < in.bin > plain.txt && "$0" encode < in.bin | cmp -s - plain.txt &&
  "$0" in.bin | cmp -s - plain.txt && "$0" -w 76 in.bin - | cmp -s - out.txt && "$0" -d < plain.txt | cmp -s - in.bin &&
  "$0" --decode plain.txt back.bin && cmp -s back.bin in.bin && "$0" -d decode plain.txt | cmp -s - in.bin' "$convert"
# Damaged text fails a decoding (exit status 1), as base64 -d does: one error line that says what
# and where, the output file left as it was, with --strict or without. --lenient decodes it as the
# format says instead, exit status 0, with one warning per kind of damage: how many, the first's line
# and column; -q keeps the warnings. On text the rules read as it stands neither says anything.
# TEXT (printf format) | bytes in hex (--lenient) | warning, after "tarnwick-convert: warning: " |
# the error, between "tarnwick-convert: Damaged Base64 text: " and ' of the input file "in.txt"'
hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
export -f hex
glossed=(
  'TWFuTWE|4d616e|3 characters of an incomplete group at the end were dropped (the first at line 1, column 5 of the input file "standard input").|an incomplete group at the end, at line 1, column 5'
  'TWE=TWE=\r\n|4d61|4 characters after the "=" that ends the text were ignored (the first at line 1, column 5 of the input file "standard input").|a character after the "=" that ends the text, at line 1, column 5'
  '====|ff|2 "=" in the first or second place of a group were read as values (the first at line 1, column 1 of the input file "standard input").|a "=" in the first or second place of a group, at line 1, column 1'
  'TQ=ATWFu|4d4d616e|1 character after a "=" in the third place of a group was ignored (at line 1, column 4 of the input file "standard input").|a character after a "=" in the third place of a group, at line 1, column 4'
  'TW\xc6u\r\n\xa0|4d616e|2 characters of code 128 or more were read by their low seven bits (the first at line 1, column 3 of the input file "standard input").|a character of code 128 or more, at line 1, column 3'
)
for row in "${glossed[@]}"; do
  IFS='|' read -r text hex warning error <<< "$row"
  check "--lenient: $text" bash -c 'printf "$1" | "$0" --lenient -q decode 2> err.log > out.bin &&
    [ "$(hex out.bin)" = "$2" ] && [ "$(cat err.log)" = "tarnwick-convert: warning: $3" ]' "$convert" "$text" "$hex" "$warning"
  for strict in "" --strict "--lenient --strict"; do
    check "damaged ($strict): $text" bash -c 'printf old > out.bin && printf "$1" > in.txt
      "$0" $3 decode in.txt out.bin 2> err.log; [ $? -eq 1 ] && [ "$(cat out.bin)" = old ] || exit 1
      padding=; [[ $2 == an\ incomplete* ]] && padding=": the text may lack its \"=\" padding, or end early"
      [ "$(cat err.log)" = "tarnwick-convert: Damaged Base64 text: $2 of the input file \"in.txt\"$padding. To decode it as the format'"'"'s rules read it, with warnings, use --lenient. The output file \"out.bin\" was not changed." ]' "$convert" "$text" "$error" "$strict"
  done
done
# Side by side with base64 -d: text without its padding, URL-safe text and a bad character fail
# both (exit status 1); URL-safe text is named as such.
for text in SGVsbG8gd29ybGQ 'a-b_' 'SGVsbG8_d29-bGQ=' 'TW!u'; do
  check "fails as base64 -d does: $text" bash -c 'printf "$1" | base64 -d > /dev/null 2>&1; [ $? -eq 1 ] &&
    { printf "$1" | "$0" -d > /dev/null 2> err.log; [ $? -eq 1 ]; } && [ "$(wc -l < err.log)" -eq 1 ]' "$convert" "$text"
done
check "URL-safe text is named" bash -c 'printf "SGVsbG8_d29-bGQ=" | "$0" -d 2> err.log; [ $? -eq 1 ] &&
  [ "$(cat err.log)" = "tarnwick-convert: Bad Base64 input character at 7: 95 (\"_\"). That is line 1, column 8 of the input file \"standard input\". The input file looks like URL-safe Base64 text (\"-\" and \"_\" where \"+\" and \"/\" belong), which is not read: change \"-\" to \"+\" and \"_\" to \"/\" first. Nothing was written to \"standard output\"." ]' "$convert"
# Armoured text, as certutil -encode and PEM files have it: the first and last lines are skipped with
# a warning, in a file and a pipe; anything else in them stays a bad character.
head -c 1000 /dev/urandom > cert.bin
{ printf -- '-----BEGIN CERTIFICATE-----\r\n'; expected_text cert.bin 64; printf -- '-----END CERTIFICATE-----\r\n'; } > cert.txt
check "armour lines skipped" bash -c '"$0" -d cert.txt cert.out 2> err.log && cmp -s cert.out cert.bin &&
  [ "$(cat err.log)" = "tarnwick-convert: warning: The lines \"-----BEGIN CERTIFICATE-----\" and \"-----END CERTIFICATE-----\" around the Base64 text were skipped." ] &&
  tr -d "\r" < cert.txt | "$0" -d -q 2> err.log | cmp -s - cert.bin && [ "$(wc -l < err.log)" -eq 1 ]' "$convert"
check "anything else in armour lines is an error" bash -c 'printf keep > out.bin
  sed "s/END CERT/END CERT /" cert.txt | "$0" -d - out.bin 2> err.log; [ $? -eq 1 ] && [ "$(cat out.bin)" = keep ] &&
  grep -q "^tarnwick-convert: Bad Base64 input character at 1336: 45 (\"-\"). That is line 18, column 1 of the input file" err.log &&
  { cat cert.txt; printf "TWFu\r\n"; } | "$0" -d - out.bin 2> /dev/null; [ $? -eq 1 ] && [ "$(cat out.bin)" = keep ]' "$convert"
# --lf: lines ended by LF alone, as base64 writes them, so that $(...) holds the bare text.
check "--lf as base64" bash -c 'for size in 0 1 2 3 57 1000; do head -c $size /dev/urandom > lf.bin
    [ "$("$0" -w 0 --lf lf.bin)" = "$(base64 -w 0 lf.bin)" ] || exit 1
    [ "$size" -eq 0 ] || "$0" --lf -w 76 lf.bin | cmp -s - <(base64 lf.bin) || exit 1
    [ "$size" -eq 0 ] || "$0" --lf encode lf.bin - 5 | cmp -s - <(base64 -w 5 lf.bin) || exit 1
    "$0" -w 76 --lf lf.bin | "$0" -d | cmp -s - lf.bin || exit 1
  done
  x=$(printf hi | "$0" -w0 --lf) && [ "$x" = aGk= ] && [ "$(printf hi | "$0" -w0 --lf | od -An -c | tr -d " ")" = "aGk=\\n" ]' "$convert"
# Into standard output, --strict says whether part of the output is there: a text whose damage comes
# after its first read piece (32 KiB) has had that piece written; one damaged in it, nothing.
head -c 60000 /dev/zero | "$convert" encode - long.txt 0
check "--strict into standard output: part of the output may be there, or nothing" bash -c '
  { cat long.txt; printf "TWE=TWE="; } > late.txt && "$0" --strict decode late.txt 2> err.log > out.bin
  [ $? -eq 1 ] && [ "$(wc -l < err.log)" -eq 1 ] && [ -s out.bin ] &&
  [ "$(sed "s/.*\. //" err.log)" = "Part of the output may already be in \"standard output\"." ] || exit 1
  printf "TWFu\r\nTWE=TWE=" | "$0" --strict decode 2> err.log > out.bin; [ $? -eq 1 ] && [ ! -s out.bin ] &&
  [ "$(sed "s/.*\. //" err.log)" = "Nothing was written to \"standard output\"." ]' "$convert"
check "text read as it stands: no warning, --strict succeeds" bash -c 'printf "TWFu\r\nTQ==\r\n \t\r\n" > in.txt &&
  "$0" --strict decode in.txt out.bin 2> err.log && [ "$(cat out.bin)" = ManM ] && [ ! -s err.log ] &&
  "$0" --lenient decode in.txt out.bin 2> err.log && [ ! -s err.log ]' "$convert"
# Several kinds, each placed where its first one stands, in a file read again and in a pipe followed
# on the way.
printf 'TWFu\r\nTQ=A\r\nTW\xc6u\r\nxy\r\n' > several.txt
several() {  # several NAME: the warnings for several.txt read as NAME
  printf 'tarnwick-convert: warning: %s (%s of the input file "%s").\n' \
    '2 characters of an incomplete group at the end were dropped' 'the first at line 4, column 1' "$1" \
    '1 character after a "=" in the third place of a group was ignored' 'at line 2, column 4' "$1" \
    '1 character of code 128 or more was read by its low seven bits' 'at line 3, column 3' "$1"
}
export -f several
check "several kinds in a file" bash -c '"$0" --lenient decode several.txt out.bin 2> err.log && cmp -s err.log <(several several.txt) &&
  [ "$(hex out.bin)" = 4d616e4d4d616e ]' "$convert"
check "several kinds in a pipe" bash -c 'cat several.txt | "$0" --lenient decode - out.bin 2> err.log && cmp -s err.log <(several "standard input")' "$convert"
# --strict says the first place in the text whatever the input's pieces: here a code above 127 in
# the first line, then, 128 KiB on, a "=" read as a value, and a group left at the end. From a file, a
# pipe and a named pipe alike, one line; the warnings without --strict alike too.
{ printf 'TW\xc6u\r\n'; head -c $((128 * 1024)) /dev/zero | tr '\0' A; printf '\r\nA=AA\r\nAB\r\n'; } > far.txt
check "--strict and warnings alike from a file, a pipe and a named pipe" bash -c '
  "$0" --strict decode far.txt out.bin 2> file.log; [ $? -eq 1 ] || exit 1
  [ "$(cat file.log)" = "tarnwick-convert: Damaged Base64 text: a character of code 128 or more, at line 1, column 3 of the input file \"far.txt\". To decode it as the format'"'"'s rules read it, with warnings, use --lenient. The output file \"out.bin\" was not changed." ] || exit 1
  cat far.txt | "$0" --strict decode - out.bin 2> pipe.log; [ $? -eq 1 ] || exit 1
  rm -f fifo && mkfifo fifo && { cat far.txt > fifo & } && "$0" --strict decode fifo out.bin 2> fifo.log; [ $? -eq 1 ] || exit 1
  wait
  [ "$(sed "s/\"standard input\"/\"far.txt\"/" pipe.log)" = "$(cat file.log)" ] &&
    [ "$(sed "s/\"fifo\"/\"far.txt\"/" fifo.log)" = "$(cat file.log)" ] || exit 1
  "$0" --lenient decode far.txt out.bin 2> file.log && cat far.txt | "$0" --lenient decode - out.bin 2> pipe.log &&
    { cat far.txt > fifo & } && "$0" --lenient decode fifo out.bin 2> fifo.log && wait && [ "$(wc -l < file.log)" -eq 3 ] &&
    [ "$(sed "s/\"standard input\"/\"far.txt\"/" pipe.log)" = "$(cat file.log)" ] &&
    [ "$(sed "s/\"fifo\"/\"far.txt\"/" fifo.log)" = "$(cat file.log)" ]' "$convert"
check "--strict is for decode" bash -c '"$0" --strict encode in.bin out.txt 2> err.log; [ $? -eq 2 ] &&
  [ "$(head -n1 err.log)" = "tarnwick-convert: encode takes no --strict: it is for decode" ]' "$convert"
base64 in.bin > lf.txt
check "decode of LF lines" bash -c '"$0" decode lf.txt back.bin && cmp -s back.bin in.bin' "$convert"

# Usage errors: exit status 2, "tarnwick-convert: ..." and the hint at --help on standard error,
# nothing on standard output.
usage_error() {  # usage_error EXPECTED_MESSAGE ARGS...
  local want=$1
  shift
  "$convert" "$@" > out.log 2> err.log
  local status=$?
  [ "$status" -eq 2 ] && [ ! -s out.log ] && [ "$(head -n1 err.log)" = "tarnwick-convert: $want" ] &&
    [ "$(tail -n1 err.log)" = "Try 'tarnwick-convert --help'." ] && [ "$(wc -l < err.log)" -eq 2 ]
}
check "encrypt is no mode: IN OUT and a LENGTH that is no number" usage_error "invalid line length 'out.txt': a whole number from 0 to 2147483647 is needed" encrypt in.bin out.txt
check "encode beside -d" usage_error "two modes: encode and -d (--decode)" -d encode in.bin
check "unknown option" usage_error "unknown option '--wrapped'" --wrapped encode in.bin out.txt
check "-w without a number" usage_error "option '-w' needs a line length" encode in.bin out.txt -w
check "-w and a different LENGTH" usage_error "two line lengths: 76 (-w, --wrap) and 64 (LENGTH)" -w 76 encode in.bin out.txt 64
check "-w when decoding" usage_error "decode takes no line length (-w, --wrap)" decode -w 0
check "-w too large" usage_error "invalid line length '2147483648': a whole number from 0 to 2147483647 is needed" -w 2147483648 encode
check "length with letters" usage_error "invalid line length '76x': a whole number from 0 to 2147483647 is needed" encode in.bin out.txt 76x
check "negative length" usage_error "invalid line length '-5': a whole number from 0 to 2147483647 is needed" encode in.bin out.txt -- -5
check "length too large" usage_error "invalid line length '2147483648': a whole number from 0 to 2147483647 is needed" encode in.bin out.txt 2147483648
check "length when decoding" usage_error "extra operand '64'" decode in.bin out.txt 64
check "--lenient is for decode" usage_error "encode takes no --lenient: it is for decode" --lenient encode in.bin out.txt
check "--lf is for encode" usage_error "decode takes no --lf: it reads lines ended by LF, CR LF or CR alike" --lf -d

# --help and --version: on standard output, exit status 0, within 80 columns, long options shortened
# too; -- makes a name that begins with "-" an operand.
check "help" bash -c '"$0" --help > out.log && grep -q "^Usage: tarnwick-convert" out.log && "$0" -h | cmp -s - out.log &&
  "$0" --he | cmp -s - out.log && [ -z "$(awk "length > 79" out.log)" ]' "$convert"
check "version" bash -c '"$0" --vers > out.log && [ "$(head -n1 out.log)" = "tarnwick-convert (Tarnwick) $1" ] &&
  [ "$(sed -n 2p out.log)" = "Copyright (C) 2026 The Tarnwick developers." ] &&
  grep -qx "License: MIT <https://opensource.org/licenses/MIT>." out.log && [ -z "$(awk "length > 79" out.log)" ]' "$convert" "${2:-}"
check "help on a full disk" bash -c '! "$0" --help > /dev/full 2> /dev/null' "$convert"
check "names after --" bash -c 'cp in.bin ./-x && "$0" -q encode -- -x -y && "$0" encode in.bin | cmp -s -- -y -; s=$?; rm -f -- -x -y; exit $s' "$convert"

# Failed conversions: exit status 1, one line "tarnwick-convert: ..." on standard error, an existing
# output left byte-identical.
fails_cleanly() {  # fails_cleanly EXPECTED_START ARGS...
  local want=$1
  shift
  printf 'precious' > keep.bin
  "$convert" "$@" > out.log 2> err.log
  local status=$?
  [ "$status" -eq 1 ] && [ "$(wc -l < err.log)" -eq 1 ] && [[ "$(cat err.log)" == "tarnwick-convert: $want"* ]] &&
    [ "$(cat keep.bin)" = "precious" ] && [ ! -e nofolder ]
}
printf 'TWFu\r\nTW!u\r\n' > bad.txt
mkdir -p dir
check "invalid character" fails_cleanly "Bad Base64 input character at 6: 33 (\"!\"). That is line 2, column 3 of the input file \"bad.txt\". The output file \"keep.bin\" was not changed." decode bad.txt keep.bin
check "folder as input" fails_cleanly "Cannot open the input file \"dir\": it is a folder, not a file" encode dir keep.bin
check "missing input" fails_cleanly "Cannot open the input file \"missing\": No such file or directory. The output file \"keep.bin\" was not changed." encode missing keep.bin
check "missing input, standard output" fails_cleanly "Cannot open the input file \"missing\": No such file or directory. Nothing was written to \"standard output\"." encode missing
check "output folder missing" fails_cleanly "Cannot create the output file \"nofolder/keep.bin\": No such file or directory. The output file \"nofolder/keep.bin\" was not changed." encode in.bin nofolder/keep.bin
check "output is a folder" fails_cleanly "Cannot create the output file \"dir\": it is a folder, not a file" encode in.bin dir
check "decode into /dev/null" bash -c '"$0" decode out.txt /dev/null > out.log 2>&1 && [ ! -s out.log ] && [ -c /dev/null ]' "$convert"
check "bad text into /dev/null" bash -c '"$0" decode bad.txt /dev/null 2> err.log; [ $? -eq 1 ] && [ -c /dev/null ] &&
  [ "$(cat err.log)" = "tarnwick-convert: Bad Base64 input character at 6: 33 (\"!\"). That is line 2, column 3 of the input file \"bad.txt\". Nothing was written to \"/dev/null\"." ]' "$convert"
check "standard output on a full disk" bash -c '"$0" encode in.bin - > /dev/full 2> err.log; [ $? -eq 1 ] &&
  [ "$(cat err.log)" = "tarnwick-convert: Error writing to stream: No space left on device. Nothing was written to \"standard output\"." ]' "$convert"
check "help on a full disk" bash -c '"$0" --help > /dev/full 2> err.log; [ $? -eq 1 ] &&
  [ "$(cat err.log)" = "tarnwick-convert: cannot write to standard output" ]' "$convert"
if [ "$(id -u)" -ne 0 ]; then  # root may write anywhere
  chmod a-w keep.bin
  check "read-only output" fails_cleanly "Cannot create the output file \"keep.bin\": Permission denied. The output file \"keep.bin\" was not changed." encode in.bin keep.bin
  chmod u+w keep.bin
fi

settle
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
