#!/usr/bin/env bash
# Run by the Makefile first, before every target that configures or builds:
#   tools/check_build_folders.sh [--owner-only] COMMAND FOLDER...
# with the make command as typed and the folders that its target writes (relative to the checkout
# unless absolute). It stops the target at once, before anything is written, with the path and the
# way out:
#   - when CMake cannot build there: its Makefiles hold the paths of the checkout and of the build
#     folder, and a "#" in a Makefile begins a comment, so that no path with a "#" in it can be
#     built in (spaces, quotes and dollars are fine);
#   - when it runs as root and a FOLDER (or, while that is missing, the folder it would be made
#     in) belongs to another user, who could not remove the files of root's that it would leave
#     there: `sudo make test` on a user's build would break the user's next make. The target is
#     to be run as that user, or by root into a build folder of its own.
# --owner-only leaves out the first, for a target that writes without CMake (make dist).
set -euo pipefail
cmake_builds=true
if [[ "$1" == --owner-only ]]; then
  cmake_builds=false
  shift
fi
command="$1"
shift
checkout="$(pwd -P)"

if $cmake_builds && [[ "$checkout" == *'#'* ]]; then
  echo "$command: CMake cannot build the checkout $checkout: a '#' in a path ends the lines of its Makefiles. Move or copy the checkout to a path without a '#'." >&2
  exit 1
fi
for folder in "$@"; do
  case "$folder" in
    /*) ;;
    *) folder="$checkout/$folder" ;;
  esac
  if $cmake_builds && [[ "$folder" == *'#'* ]]; then
    echo "$command: CMake cannot build in $folder: a '#' in a path ends the lines of its Makefiles. Give BUILD a path without a '#'." >&2
    exit 1
  fi
done

[[ "$(id -u)" -eq 0 ]] || exit 0
for folder in "$@"; do
  existing="$folder"
  while [[ ! -e "$existing" ]]; do
    existing="$(dirname "$existing")"
  done
  [[ "$(stat -c %u "$existing")" -ne 0 ]] || continue
  name="$(stat -c %U "$existing")"
  if [[ "$existing" == "$folder" ]]; then
    where="$folder belongs to $name"
  else
    where="$folder would be made in $(cd "$existing" && pwd -P), which belongs to $name"
  fi
  echo "$command: $where: as root, make would leave files there that $name cannot remove. Run it as $name (runuser -u $name -- $command), or give root a build folder of its own (BUILD=...)." >&2
  exit 1
done
