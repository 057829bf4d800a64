#!/usr/bin/env bash
# Checks the bash completion of zarn (app/zarn.bash-completion): a word that begins with "-"
# completes to the options, any other to directory names only, kept whole whatever characters
# they hold (one that begins with "-" as ./NAME until a "--", as zarn would take it for an
# option), until the one directory is given; after --help or --version nothing follows.
# Usage: zarn_completion_test.sh COMPLETION_FILE
set -euo pipefail
completion="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-completion.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failed=0

# Prints the completions, one a line and sorted, of the command line "$@" with the cursor at the
# end of its last word.
complete_words() {
  (
    # shellcheck source=/dev/null
    source "$completion"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _zarn "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if [[ ${#COMPREPLY[@]} -gt 0 ]]; then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi
  )
}

expect() {
  local label="$1" expected="$2" actual="$3"
  if [[ "$actual" == "$expected" ]]; then
    echo "ok: $label"
  else
    echo "FAILED: $label"
    echo "  expected: $(printf '%q' "$expected")"
    echo "  got:      $(printf '%q' "$actual")"
    failed=1
  fi
}

cd "$tmp"
mkdir -- "game one" games 'g*' other --dir
touch gamefile 'g* file'

# shellcheck source=/dev/null  # the completion under test, whose path the test is given
expect "registered for zarn" "complete -F _zarn zarn" \
  "$(source "$completion" && complete -p zarn)"
expect "first argument: directories only" $'game one\ngames' "$(complete_words zarn gam)"
expect "a name with * is kept as it is" $'g*\ngame one\ngames' "$(complete_words zarn g)"
expect "an empty word lists every directory, a dash one as ./NAME" $'./--dir\ng*\ngame one\ngames\nother' \
  "$(complete_words zarn '')"
expect "after an option, a dash directory as ./NAME" $'./--dir\ng*\ngame one\ngames\nother' \
  "$(complete_words zarn -n '')"
expect "./ gives the dash directory" $'./--dir\n./g*\n./game one\n./games\n./other' \
  "$(complete_words zarn ./)"
expect "a second argument gets nothing" "" "$(complete_words zarn games g)"
expect "a dash gives the options" $'--\n--dry-run\n--help\n--version\n-n' \
  "$(complete_words zarn -)"
expect "--d gives --dry-run" "--dry-run" "$(complete_words zarn --d)"
expect "after an option, directories" $'game one\ngames' "$(complete_words zarn -n gam)"
expect "after the directory, options but no --" $'--dry-run\n--help\n--version\n-n' \
  "$(complete_words zarn games -)"
expect "after the directory and an option, nothing" "" "$(complete_words zarn -n games g)"
expect "after --help nothing" "" "$(complete_words zarn --help g)"
expect "after --version nothing" "" "$(complete_words zarn --version -)"
expect "after -- a dash is a directory" "--dir" "$(complete_words zarn -- --)"
expect "after -- a dash directory is offered bare" $'--dir\ng*\ngame one\ngames\nother' \
  "$(complete_words zarn -- '')"
expect "after -- and a directory, nothing" "" "$(complete_words zarn -- games -)"
exit "$failed"
