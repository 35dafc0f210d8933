# shellcheck shell=bash
# Sourced by the scripts. membenchVersion LIBRARY: the project's version, from the file the
# install put beside the library, or, in the source tree, from the project's own CMakeLists.txt.
membenchVersion() {
  if [ -f "$1/version" ]; then
    cat "$1/version"
  else
    sed -n 's/^project(cluster-membench VERSION \([0-9.]*\).*/\1/p' "$1/../../CMakeLists.txt"
  fi
}
