#!/usr/bin/env bash
# The style of the tree, before anything is built:
#   - shellcheck finds nothing in any shell script: the *.sh files, .ci/run and every other
#     tracked file that starts with a bash or sh #! line, and the bash completion (a finding that
#     is wrong for its line is silenced there, with the reason beside it);
#   - every C and C++ source (*.c, *.cpp, *.h, and the *.h.in headers with their @NAME@
#     placeholders read as names) is as clang-format lays it out with the root .clang-format.
#     `clang-format -i FILE` lays a file out so.
# Usage: ci/check_style.sh   (installs shellcheck and clang-format with apt-get when missing)
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" style
report_failures
cd "$ci_root"

command -v shellcheck >/dev/null || apt_install shellcheck
command -v clang-format >/dev/null || apt_install clang-format

scripts=()
while IFS= read -r file; do
  case "$file" in
    *.sh | .ci/run | *.bash-completion) scripts+=("$file") ;;
    *) if head -n 1 "$file" | grep -qE '^#!.*[/ ](ba)?sh( |$)'; then scripts+=("$file"); fi ;;
  esac
done < <(git ls-files)
[[ ${#scripts[@]} -gt 0 ]] || fail "no shell script found"
# All at once, so that the sourced ci/common.sh is read with its callers (-x); the bash completion
# has no #! line of its own.
shellcheck -x --shell=bash "${scripts[@]}" || fail "shellcheck findings (above)"
ok "shellcheck: no finding in ${#scripts[@]} shell scripts"

sources=()
while IFS= read -r file; do
  sources+=("$file")
done < <(git ls-files '*.c' '*.cpp' '*.h')
[[ ${#sources[@]} -gt 0 ]] || fail "no C or C++ source found"
clang-format --dry-run -Werror "${sources[@]}" || fail "not laid out as clang-format does (above)"
templates=0
while IFS= read -r file; do
  sed 's/@\([A-Za-z_][A-Za-z0-9_]*\)@/\1/g' "$file" |
    clang-format --dry-run -Werror --assume-filename="${file%.in}" ||
    fail "$file is not laid out as clang-format does (above)"
  templates=$((templates + 1))
done < <(git ls-files '*.h.in')
ok "clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1): ${#sources[@]} sources and $templates header templates laid out as .clang-format says"

finish
