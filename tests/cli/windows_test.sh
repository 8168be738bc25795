#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tarnwick-convert.exe under Wine: the same bytes as coreutils base64 with CR LF line ends for the
# same inputs, through files and through standard input and output; and what a Windows user meets:
# NUL as OUT, a read-only OUT, a missing folder, damaged text, drive letters, a name in any script,
# links as OUT, two names that differ only in case, a pipe that stays open after damaged text, the
# program ended during a conversion, Ctrl+C at many moments, a console and a console of its own; no
# temporary file left behind.
# The answers are fixed (coreutils and known messages), never another build that may be rebuilt
# meanwhile.
# Usage: windows_test.sh WINE-RUN WINE-STATE EXE
set -uo pipefail
wine_run=$1 state=$2 exe=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
win() { "$wine_run" "$state" "$exe" "$@"; }

# coreutils base64 in lines of LENGTH with CR LF.
reference() {  # reference IN OUT LENGTH
  if [ ! -s "$1" ]; then
    printf '\r\n' >"$2"  # an empty file is one empty line
  else
    { base64 -w "$3" "$1"; [ "$3" = 0 ] && echo; } | sed 's/$/\r/' >"$2"
  fi
}

for size in 0 1 2 3 57 1000 200000; do
  head -c "$size" /dev/urandom >in.bin
  for length in 64 76 1 0; do
    reference in.bin want.txt "$length"
    win encode in.bin got.txt "$length" || fail "encode $size/$length: status $?"
    cmp -s want.txt got.txt || fail "encode $size/$length: not the reference's bytes"
    win decode want.txt back.bin || fail "decode $size/$length: status $?"
    cmp -s in.bin back.bin || fail "decode $size/$length: not the input's bytes"
  done
done

# Standard input and output are binary: no CR added to an LF, none taken from a CR LF.
printf 'a\nb\r\nc\n\n' >lf.bin
reference lf.bin want.txt 64
win encode - - <lf.bin >got.txt || fail "encode - -: status $?"
cmp -s want.txt got.txt || fail "encode - -: not the reference's bytes"
win decode - - <want.txt >back.bin || fail "decode - -: status $?"
cmp -s lf.bin back.bin || fail "decode - -: not the input's bytes"

# NUL is a device: written as it stands, nothing created.
win encode lf.bin NUL || fail "encode into NUL: status $?"
[ ! -e NUL ] && [ ! -e nul ] || fail "encode into NUL created a file"

# A read-only file (its attribute, which Wine takes from the missing write permission) is refused.
printf 'old' >ro.txt
chmod a-w ro.txt
message=$(win encode lf.bin ro.txt 2>&1)
status=$?
[ "$status" = 1 ] || fail "read-only OUT: status $status"
case $message in
  *'Cannot create the output file "ro.txt": Access is denied: the file is read-only'*) ;;
  *) fail "read-only OUT: $message" ;;
esac
[ "$(cat ro.txt)" = old ] || fail "read-only OUT was changed"
chmod u+w ro.txt

# A folder that is not there: named, status 1.
message=$(win encode lf.bin 'missing\out.txt' 2>&1)
status=$?
[ "$status" = 1 ] || fail "missing folder: status $status"
case $message in
  *'Cannot create the output file "missing\out.txt": '*) ;;
  *) fail "missing folder: $message" ;;
esac

# Damaged text: the same message and status as on Linux (no system text in it).
printf 'QUJD\r\nQU*D\r\n' >bad.txt
message=$(win decode bad.txt bad.bin 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
[ "$status" = 1 ] || fail "damaged text: status $status"
want='tarnwick-convert: Bad Base64 input character at 6: 42 ("*"). That is line 2, column 3 of the'
want+=' input file "bad.txt". The output file "bad.bin" was not changed.'
[ "$message" = "$want" ] || fail "damaged text: \"$message\""
[ ! -e bad.bin ] || fail "damaged text: an output file was made"

# A drive letter with "\" (Wine's Z: is the root of the Linux file system), and "/" in a relative
# path.
win encode lf.bin "Z:${work//\//\\}\\drive.txt" || fail "drive letter: status $?"
cmp -s want.txt drive.txt || fail "drive letter: not the reference's bytes"
mkdir sub
win encode ./lf.bin sub/slash.txt || fail "/ in a path: status $?"
cmp -s want.txt sub/slash.txt || fail "/ in a path: not the reference's bytes"

# A name in any script, in and out.
cp lf.bin 'été ж.bin'
win encode 'été ж.bin' 'été ж.txt' || fail "UTF-8 names: status $?"
cmp -s want.txt 'été ж.txt' || fail "UTF-8 names: not the reference's bytes"

# A name that is not UTF-8 reaches the program with U+FFFD (Wine's), and would name another file:
# refused, nothing made.
message=$(win encode lf.bin $'bad\xff.txt' 2>&1)
status=$?
[ "$status" = 1 ] || fail "name that is not UTF-8: status $status"
case $message in
  *'cannot be used: it holds a character that no file name here can hold exactly.'*) ;;
  *) fail "name that is not UTF-8: $message" ;;
esac
[ -z "$(find . -name 'bad?*.txt')" ] || fail "name that is not UTF-8: a file was made"

# A link as OUT stays a link, and the file it names gets the whole output: beside it, in another
# folder, through a folder that is a link.
mkdir far
ln -s far linkdir
for named in here.txt far/there.txt linkdir/through.txt; do
  printf 'old content, longer than the new' >"$named"
  ln -s "$PWD/$named" link.txt
  win encode lf.bin link.txt || fail "link to $named: status $?"
  [ -L link.txt ] || fail "link to $named: no longer a link"
  cmp -s want.txt "$named" || fail "link to $named: not the whole output"
  rm link.txt
done
# A link to nothing, which Wine cannot show: refused before anything is made.
ln -s nowhere.txt dangling.txt
message=$(win encode lf.bin dangling.txt 2>&1)
status=$?
[ "$status" = 1 ] || fail "link to nothing: status $status"
case $message in
  *'Cannot create the output file "dangling.txt": '*'"dangling.txt" was not changed.'*) ;;
  *) fail "link to nothing: $message" ;;
esac
[ -L dangling.txt ] && [ ! -e nowhere.txt ] || fail "link to nothing: changed"

# Two names that differ only in case (a Linux folder): the one named gets the output, the other
# stays as it was, and nothing else is left.
mkdir twins
for name in other OTHER; do
  printf 'lower' >twins/other
  printf 'upper' >twins/OTHER
  win encode lf.bin "twins/$name" || fail "case twin $name: status $?"
  cmp -s want.txt "twins/$name" || fail "case twin $name: not the whole output"
  case $name in
    other) twin=OTHER kept=upper ;;
    OTHER) twin=other kept=lower ;;
  esac
  [ "$(cat "twins/$twin")" = "$kept" ] || fail "case twin $name: $twin changed"
  [ "$(ls -A twins | wc -l)" = 2 ] || fail "case twin $name: $(ls -A twins)"
done

# A name given in another case than the file's (Windows finds it all the same): the file keeps its
# own name.
printf 'old' >Mixed.txt
win encode lf.bin MIXED.txt || fail "name in another case: status $?"
cmp -s want.txt Mixed.txt || fail "name in another case: not the whole output"
[ ! -e MIXED.txt ] || fail "name in another case: the file was renamed"

# A twin that appears during the conversion: the file named still gets the output, the twin stays.
mkdir twins2
printf 'old' >twins2/other
mkfifo feed2
win encode - twins2/other <feed2 &
runner=$!
exec 4>feed2
cat lf.bin >&4
for _ in $(seq 100); do
  [ -n "$(find twins2 -name '.tarnwick-*')" ] && break
  sleep 0.1
done
printf 'twin' >twins2/OTHER
exec 4>&-
wait "$runner" || fail "twin that appears: status $?"
cmp -s want.txt twins2/other || fail "twin that appears: not the whole output"
[ "$(cat twins2/OTHER)" = twin ] || fail "twin that appears: the twin changed"
[ "$(ls -A twins2 | wc -l)" = 2 ] || fail "twin that appears: $(ls -A twins2)"

# Damaged text from a pipe whose writer stays: the program answers at once, and has ended while
# its writer still sleeps (far longer than any start of Wine).
win decode - woken.bin < <(printf 'QUJD!!!!'; exec sleep 60) >/dev/null 2>&1
status=$?
writer=$!
[ "$status" = 1 ] || fail "damaged text from a pipe: status $status"
kill "$writer" 2>/dev/null || fail "damaged text from a pipe: the program waited for its writer"

# Ended during the conversion, by SIGKILL (the task manager's End task) or by SIGINT (which Wine
# delivers as Ctrl+C): the output as it was, no temporary file left (Windows removes it, marked for
# deletion), and for Ctrl+C a status that is not 0.
mkfifo feed
for signal in KILL INT; do
  printf 'old' >ended.txt
  win encode - "$work/ended.txt" <feed &
  runner=$!
  exec 3>feed  # held open: the input has not ended while the program is ended
  head -c 300000 /dev/urandom >&3
  pid=
  for _ in $(seq 100); do
    pid=$(pgrep -f "tarnwick-convert.exe encode - $work/ended.txt" | head -n 1) || true
    [ -n "$pid" ] && [ -n "$(find . -name '.tarnwick-*')" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { fail "SIG$signal: the program did not start"; exec 3>&-; continue; }
  sleep 0.5
  kill -s "$signal" "$pid"
  exec 3>&-
  wait "$runner"
  status=$?
  sleep 0.5  # the wineserver closes the handles of the ended process
  [ "$(cat ended.txt)" = old ] || fail "SIG$signal: the output changed"
  [ -z "$(find . -name '.tarnwick-*')" ] || fail "SIG$signal: a temporary file was left"
  [ "$signal" = KILL ] || [ "$status" != 0 ] || fail "SIG$signal: status 0"
done

# Ctrl+C (Wine's SIGINT) at moments spread over the first milliseconds of a conversion, once the
# program runs its own code (its temporary file exists): always status 130, as SIGINT gives on
# Linux, never 0 and never a hang (the input stays open: nothing else can end it); the output as it
# was, no temporary file left. Before its own code runs, Wine itself decides (wine_default_ctrl_c,
# the README). At most 30 runs, 60 s, 10 s each.
head -c 100000 /dev/urandom >ctrlc.bin
deadline=$((SECONDS + 60))
for run in $(seq 30); do
  [ "$SECONDS" -lt "$deadline" ] || break
  printf 'old' >ctrlc.txt
  timeout -s KILL 10 "$wine_run" "$state" "$exe" encode - "$work/ctrlc.txt" <feed &
  runner=$!
  exec 3>feed
  cat ctrlc.bin >&3
  pid=
  for _ in $(seq 200); do
    # Wine's process (its command line starts with the program's path), not timeout's
    pid=$(pgrep -f "^[^ ]*tarnwick-convert.exe encode - $work/ctrlc.txt" | head -n 1) || true
    [ -n "$pid" ] && [ -n "$(find . -name '.tarnwick-*')" ] && break
    sleep 0.01
  done
  if [ -z "$pid" ]; then
    fail "Ctrl+C run $run: the program did not start"
    exec 3>&-
    wait "$runner"
    continue
  fi
  sleep "0.00$((run % 10))"
  kill -s INT "$pid"
  wait "$runner"  # the input still open: only the signal can end it
  status=$?
  exec 3>&-
  sleep 0.2  # the wineserver closes the handles of the ended process
  case $status in
    130) ;;
    137) fail "Ctrl+C run $run: the program never ended" ;;
    *) fail "Ctrl+C run $run: status $status" ;;
  esac
  [ "$(cat ctrlc.txt)" = old ] || fail "Ctrl+C run $run: the output changed"
  [ -z "$(find . -name '.tarnwick-*')" ] || fail "Ctrl+C run $run: a temporary file was left"
done

# On a console (Wine makes one on a pseudo-terminal, which `script` gives): names shown right
# whatever the code page, the code page as it was afterwards, and a progress line drawn with CR and
# spaces, never an escape sequence that a console can show as text. The pseudo-terminal shows
# Wine's drawing of its console: its own escape sequences are taken away before looking.
console() {  # console COMMAND...: runs it on a console of its own, prints what it showed
  LANG=C.UTF-8 timeout -s KILL 60 script -qec "$(printf '%q ' "$@")" /dev/null |
    sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' | tr -d '\n'
}  # (its lines joined: the console breaks long lines at its width)
winexe="Z:${exe//\//\\}"
shown=$(console "$wine_run" "$state" cmd /c "chcp & $winexe encode été.bin x.txt & chcp")
case $shown in
  *'Cannot open the input file "été.bin"'*) ;;
  *) fail "console: the name is not shown right: $shown" ;;
esac
[ "$(printf '%s\n' "$shown" | grep -o 'code page: 437' | wc -l)" = 2 ] ||
  fail "console: the code page changed: $shown"
raw=$(LANG=C.UTF-8 timeout -s KILL 60 script -qec "$(printf '%q ' bash -c \
  '{ head -c 30000000 /dev/zero; sleep 1.5; head -c 30000000 /dev/zero; } | "$@" encode - big.txt' \
  bash "$wine_run" "$state" "$exe")" /dev/null)
case $raw in
  *MiB/s*) ;;
  *) fail "console: no progress line" ;;
esac
printf '%s' "$raw" | grep -qP '(?<!\x1b)\[K' && fail "console: the progress line shows [K as text"
rm -f big.txt

# A console of its own, as Explorer gives (and Wine on a pseudo-terminal): with no arguments, how to
# use it, until a key is pressed; with one file, what to type, and nothing converted. With input
# from elsewhere, a conversion as always.
keyed() {  # keyed COMMAND...: a key pressed 2 s after the start; prints what it showed, then
           # "status S after N ms"
  { sleep 2; printf x; sleep 5; } | console bash -c \
    'start=$(date +%s%N); "$@"; echo "status $? after $((($(date +%s%N) - start) / 1000000)) ms"' \
    bash "$@"
}
# Ended by the key: after 2 s, before the key's input ends at 7 s.
by_key='after [2-6][0-9][0-9][0-9] ms'
shown=$(keyed "$wine_run" "$state" "$exe")
case $shown in
  *'Usage: tarnwick-convert'*'Press any key to close this window.'*'status 0 '$by_key) ;;
  *) fail "own console, no arguments: $shown" ;;
esac
printf 'hi' >dropped.bin
shown=$(keyed "$wine_run" "$state" "$exe" dropped.bin)
case $shown in
  *'"dropped.bin" was not converted'*'encode "dropped.bin" "dropped.bin.txt"'*'status 2 '$by_key) ;;
  *) fail "own console, a dropped file: $shown" ;;
esac
case $shown in *aGk=*) fail "own console, a dropped file: it was converted" ;; esac
shown=$(console bash -c '"$@" <dropped.bin' bash "$wine_run" "$state" "$exe")
case $shown in
  *aGk=*) ;;
  *) fail "own console, input from a file: not converted: $shown" ;;
esac

leftovers=$(find . -name '.tarnwick-*')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

[ "$failures" = 0 ] && echo "all passed"
exit $((failures > 0))
