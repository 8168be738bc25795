#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of tarnwick-convert, sourced into a plain bash (without the bash-completion
# package): for each command line, what completing its last word offers.
# Usage: completion_test.sh PATH/TO/tarnwick-convert.bash
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
touch in.bin input.txt
# shellcheck source=/dev/null
source "$1" || exit 1
[ "$(complete -p tarnwick-convert)" = "complete -F _tarnwick_convert tarnwick-convert" ] ||
  { echo "FAILED: no completion for tarnwick-convert"; exit 1; }

failed=0
# offers LINE EXPECTED: completing the last word of LINE (split as bash splits it, "=" a word of its
# own) offers the words of EXPECTED, sorted and joined by spaces.
offers() {
  local line=$1 want=$2 got
  read -ra COMP_WORDS <<< "${line//=/ = }"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  _tarnwick_convert
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  if [ "$got" != "$want" ]; then
    echo "FAILED: '$line' offers '$got', not '$want'"
    failed=$((failed + 1))
  fi
}

offers 'tarnwick-convert en' 'encode'
offers 'tarnwick-convert ' 'decode encode folder in.bin input.txt'  # a mode word, or IN
offers 'tarnwick-convert -q d' 'decode'
offers 'tarnwick-convert --w' '--wrap='
offers 'tarnwick-convert --' '--decode --help --lenient --lf --quiet --strict --version --wrap='
offers 'tarnwick-convert --l' '--lenient --lf'
offers 'tarnwick-convert encode --q' '--quiet'
offers 'tarnwick-convert encode in' 'in.bin input.txt'
offers 'tarnwick-convert -w 76 encode in.bin ' 'folder in.bin input.txt'
offers 'tarnwick-convert --wrap=76 decode - f' 'folder'
offers 'tarnwick-convert -- encode -' ''       # after "--", "-" is a file name: none starts so here
offers 'tarnwick-convert encode in.bin out.txt ' ''  # LENGTH
offers 'tarnwick-convert decode in.bin out.bin ' ''
offers 'tarnwick-convert -w ' ''
offers 'tarnwick-convert --wrap=' ''
offers 'tarnwick-convert --wr=7' ''
offers 'tarnwick-convert -qw 7 ' 'decode encode folder in.bin input.txt'
offers 'tarnwick-convert in' 'in.bin input.txt'  # IN, no mode word
offers 'tarnwick-convert in.bin f' 'folder'
offers 'tarnwick-convert in.bin out.txt ' ''  # LENGTH
offers 'tarnwick-convert -d in.bin ' 'folder in.bin input.txt'
# After -d the mode is named: files only, no mode word.
offers 'tarnwick-convert -d ' 'folder in.bin input.txt'
offers 'tarnwick-convert -qd e' ''
offers 'tarnwick-convert --dec --lenient ' 'folder in.bin input.txt'
offers 'tarnwick-convert -q -w 5 ' 'decode encode folder in.bin input.txt'
offers 'tarnwick-convert -d in.bin out.bin ' ''
offers 'tarnwick-convert -- d' ''  # after "--", a file name: none starts so here
[ "$failed" -eq 0 ] && echo "all completions as expected"
[ "$failed" -eq 0 ]
