#!/usr/bin/env bash
# Run by the Makefile first, before every target that configures or builds:
#   tools/check_build_folders.sh COMMAND FOLDER...
# with the make command as typed and the folders that its target writes (relative to the checkout
# unless absolute). It stops the target at once, before anything is written, with the path and the way out, when CMake cannot
# build there: its Makefiles hold the paths of the checkout and of the build folder, and a "#" in
# a Makefile begins a comment, so that no path with a "#" in it can be built in. Spaces, quotes
# and dollars are fine.
set -euo pipefail
command="$1"
shift
checkout="$(pwd -P)"

if [[ "$checkout" == *'#'* ]]; then
  echo "$command: CMake cannot build the checkout $checkout: a '#' in a path ends the lines of its Makefiles. Move or copy the checkout to a path without a '#'." >&2
  exit 1
fi
for folder in "$@"; do
  case "$folder" in
    /*) ;;
    *) folder="$checkout/$folder" ;;
  esac
  if [[ "$folder" == *'#'* ]]; then
    echo "$command: CMake cannot build in $folder: a '#' in a path ends the lines of its Makefiles. Give BUILD a path without a '#'." >&2
    exit 1
  fi
done
