# complete.bash COMPLETION_FILE LINE: what the completion offers for LINE with the cursor at its
# end, one reply a line, sorted, then "(nospace)" if it asked bash not to add a space.
# Run it in a bash of its own: bash --norc --noprofile complete.bash ...
source /usr/share/bash-completion/bash_completion
source "$1"
line=$2

# compopt works only inside a completion that bash itself started; record what is asked.
nospace=false
compopt() {
  [[ " $* " == *" -o nospace "* ]] && nospace=true
  return 0
}

# The words as readline hands them over: blanks separate words, and each run of the other
# COMP_WORDBREAKS characters (= and : among them) is a word of its own.
COMP_WORDS=()
word=""
breaks=${COMP_WORDBREAKS//[[:space:]]/}
for ((i = 0; i < ${#line}; i++)); do
  char=${line:i:1}
  if [[ $char == [[:space:]] ]]; then
    [[ -n $word ]] && COMP_WORDS+=("$word")
    word=""
  elif [[ $breaks == *"$char"* ]]; then
    if [[ -n $word && $breaks != *"${word: -1}"* ]]; then COMP_WORDS+=("$word") && word=""; fi
    word+=$char
  else
    if [[ -n $word && $breaks == *"${word: -1}"* ]]; then COMP_WORDS+=("$word") && word=""; fi
    word+=$char
  fi
done
COMP_WORDS+=("$word")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}

compspec=$(complete -p "${COMP_WORDS[0]##*/}")
function=${compspec#*-F }
function=${function%% *}
COMPREPLY=()
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"

((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
$nospace && echo "(nospace)"
exit 0
