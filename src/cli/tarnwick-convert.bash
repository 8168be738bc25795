# SPDX-License-Identifier: MIT
# Bash completion for tarnwick-convert: options, then the mode (encode or decode, but not after -d,
# which names the mode already) or a file, then files for IN and OUT; nothing for a line length.
# Uses the bash-completion package's _filedir where it is loaded, and bash's own file names where
# not.

_tarnwick_convert() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local -a operands=()
  local i word ended=0 value=0 decoding=0
  COMPREPLY=()
  # The words before the cursor: bash splits "--wrap=76" into "--wrap", "=" and "76".
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((value)); then
      value=0
      [[ $word == = ]] && value=1  # the value follows the "="
    elif ((ended)) || [[ $word == - || $word != -* ]]; then
      operands+=("$word")
    elif [[ $word == -- ]]; then
      ended=1
    elif [[ $word == -*w || ($word == --w* && --wrap == "$word"*) ]]; then
      value=1  # -w, -qw or --wrap (or its beginning): the next word is the length
    elif [[ ($word == -[!-]* && $word == *d*) || ($word == --d* && --decode == "$word"*) ]]; then
      decoding=1  # -d, -qd or --decode (or its beginning)
    fi
  done
  # A line length: nothing to offer.
  ((value)) || [[ $cur == = ]] && return 0

  if ((!ended)) && [[ $cur == -?* ]]; then
    local options='--decode --help --lenient --lf --quiet --strict --version --wrap= -d -h -q -w'
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
  fi
  # The files so far: the operands but a mode word in front (without one, the first is IN).
  local files=${#operands[@]}
  [[ ${operands[0]:-} == encode || ${operands[0]:-} == decode ]] && files=$((files - 1))
  ((files < 2)) || return 0
  if declare -F _filedir > /dev/null; then
    _filedir
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  if ((${#operands[@]} == 0)) && ((!ended)) && ((!decoding)); then
    local word
    for word in $(compgen -W 'encode decode' -- "$cur"); do COMPREPLY+=("$word"); done
  fi
  return 0
}
complete -F _tarnwick_convert tarnwick-convert
