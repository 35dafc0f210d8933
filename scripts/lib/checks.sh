# shellcheck shell=bash
# Sourced by the scripts: the checks of the values they are given, one way for all of them.

# wholeNumberIn VALUE LOWEST HIGHEST: whether VALUE is a whole number written plainly (digits
# only: no sign, no blank, no leading zero; at most 9 of them) from LOWEST to HIGHEST.
wholeNumberIn() {
  case "$1" in '' | *[!0-9]* | 0?*) return 1 ;; esac
  [ "${#1}" -le 9 ] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}

# editsBetween FIRST SECOND: the edits (insertions, deletions, changes of one character) that
# make one word of the other.
editsBetween() {
  local first=$1 second=$2 line column above diagonal cost
  local -a row
  for ((column = 0; column <= ${#second}; column++)); do row[column]=$column; done
  for ((line = 1; line <= ${#first}; line++)); do
    diagonal=${row[0]}
    row[0]=$line
    for ((column = 1; column <= ${#second}; column++)); do
      above=${row[column]}
      cost=1
      [ "${first:line-1:1}" != "${second:column-1:1}" ] || cost=0
      row[column]=$((diagonal + cost))
      [ $((above + 1)) -ge "${row[column]}" ] || row[column]=$((above + 1))
      [ $((row[column - 1] + 1)) -ge "${row[column]}" ] || row[column]=$((row[column - 1] + 1))
      diagonal=$above
    done
  done
  echo "${row[${#second}]}"
}

# nearestWord WORD CANDIDATE...: the candidate nearest to WORD (a third of its letters changed at
# most, and at least two), or nothing: what a mistyped word most likely meant.
nearestWord() {
  local word=$1 candidate edits nearest="" fewest
  shift
  fewest=$((${#word} / 3))
  [ "$fewest" -ge 2 ] || fewest=2
  fewest=$((fewest + 1))
  for candidate in "$@"; do
    edits=$(editsBetween "$word" "$candidate")
    if [ "$edits" -lt "$fewest" ]; then
      fewest=$edits
      nearest=$candidate
    fi
  done
  printf '%s' "$nearest"
}

# unknownWord ME WHAT WORD CANDIDATE...: the one line that refuses a wrong word of a command
# line, on standard error: "ME: unknown WHAT WORD (did you mean CANDIDATE?; see ME --help)".
unknownWord() {
  local me=$1 what=$2 word=$3 nearest
  shift 3
  nearest=$(nearestWord "$word" "$@")
  if [ -n "$nearest" ]; then
    echo "$me: unknown $what $word (did you mean $nearest?; see $me --help)" >&2
  else
    echo "$me: unknown $what $word (see $me --help)" >&2
  fi
}
