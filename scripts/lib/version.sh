# shellcheck shell=bash
# Sourced by the scripts: what every script says of itself.

# membenchVersion LIBRARY: the project's version, from the file the install put beside the
# library, or, in the source tree, from the project's own CMakeLists.txt.
membenchVersion() {
  if [ -f "$1/version" ]; then
    cat "$1/version"
  else
    sed -n 's/^project(cluster-membench VERSION \([0-9.]*\).*/\1/p' "$1/../../CMakeLists.txt"
  fi
}

# scriptHelp SCRIPT LAST: the script's --help, which is the comment block at its head: from its
# second line up to the first line matching LAST (left out), without ShellCheck's directives and
# the comment marks.
scriptHelp() {
  sed -n "2,/$2/p" "$1" | sed '$d; /^# shellcheck /d; s/^# \{0,1\}//'
}
