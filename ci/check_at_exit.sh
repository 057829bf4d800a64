#!/usr/bin/env bash
# What zarn leaves allocated when it ends: a run and a dry run on the sample game, under valgrind,
# leave no more memory in use at exit than `zarn --help`, which allocates nothing of its own (what
# is left then is the C++ runtime's own exception pool). Part of `make valgrind`.
#
# Usage: ci/check_at_exit.sh [BUILD]   (BUILD defaults to build, as in the Makefile; it must be
# built)
set -Eeuo pipefail
# shellcheck source=ci/common.sh
source "$(dirname "$0")/common.sh" at-exit
report_failures

build="${1:-build}"
case "$build" in
  /*) ;;
  *) build="$ci_root/$build" ;;
esac
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-at-exit.XXXXXX")"
remove_on_exit "$tmp"

# The bytes valgrind finds in use at the exit of zarn with the arguments "$@".
in_use() {
  valgrind --log-file="$tmp/valgrind.log" "$build/app/zarn" "$@" >/dev/null 2>&1 || true
  sed -n 's/.*in use at exit: \([0-9,]*\) bytes.*/\1/p' "$tmp/valgrind.log" | tr -d ,
}

help_bytes="$(in_use --help)"
[[ -n "$help_bytes" ]] || fail "valgrind gave no figure for zarn --help"
for mode in run dry-run; do
  rm -rf "$tmp/game"
  "$build/tools/make_sample_game" "$tmp/game" >/dev/null
  if [[ "$mode" == run ]]; then
    bytes="$(in_use "$tmp/game")"
  else
    bytes="$(in_use --dry-run "$tmp/game")"
  fi
  [[ -n "$bytes" ]] || fail "valgrind gave no figure for the $mode"
  grep -q 'ERROR SUMMARY: 0 errors' "$tmp/valgrind.log" || { cat "$tmp/valgrind.log"; fail "the $mode has memory errors"; }
  [[ "$bytes" -le "$help_bytes" ]] ||
    fail "the $mode leaves $bytes bytes in use at exit, zarn --help $help_bytes"
  ok "the $mode leaves $bytes bytes in use at exit, as zarn --help does ($help_bytes)"
done
finish
