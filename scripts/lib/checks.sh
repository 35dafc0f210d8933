# shellcheck shell=bash
# Sourced by the scripts: the checks of the values they are given, one way for all of them.

# wholeNumberIn VALUE LOWEST HIGHEST: whether VALUE is a whole number written plainly (digits
# only: no sign, no blank, no leading zero; at most 9 of them) from LOWEST to HIGHEST.
wholeNumberIn() {
  case "$1" in '' | *[!0-9]* | 0?*) return 1 ;; esac
  [ "${#1}" -le 9 ] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]
}
