# shellcheck shell=bash
# Shared by the CI scripts: `source ci/common.sh NAME` gives say, fail and apt_install, each of
# whose messages starts with NAME; ok and finish for scripts that count their checks, and
# report_failures for the line and command of a failure; remove_on_exit and at_exit for what a
# script leaves behind; build_and_test for a build folder and its whole suite; project_version,
# expected_fcs, expected_planets and werror_flag. It sets the EXIT trap: a script adds to it through
# remove_on_exit and at_exit rather than setting its own.
ci_name="$1"
# The top of the checkout.
ci_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# For every cmake configure step: WERROR=1 (CI sets it) turns compiler warnings into errors and
# WERROR=0 turns that off; unset, a build folder keeps whatever it was configured with.
werror_flag=()
if [[ -n "${WERROR:-}" ]]; then
  werror_flag=("-DZARN_WERROR=$WERROR")
fi

say() { echo "$ci_name: $*"; }
fail() {
  echo "$ci_name: FAILED: $*" >&2
  exit 1
}

# A check that passed: said, and counted for finish.
passed=0
ci_counts_checks=false
ok() {
  passed=$((passed + 1))
  ci_counts_checks=true
  say "$*"
}
# The closing line of a script whose every check passed (any failure has ended it before), in the
# form a CI log reader takes for a count: "NAME: N passed, 0 failed", and ", N skipped" for a
# script that sets skipped.
skipped=""
finish() { echo "$ci_name: $passed passed, 0 failed${skipped:+, $skipped skipped}"; }

# A command that fails and so ends the script (set -e, and set -E for functions) names itself and
# its line, so that the log says what broke; a script that counts its checks with ok then closes
# its count with the failure, so that the log also says how far it got.
report_failures() {
  trap 'echo "$ci_name: FAILED: line $LINENO: $BASH_COMMAND" >&2' ERR
}

# What the script leaves behind goes on every exit: the functions of at_exit run in the order given,
# then the paths of remove_on_exit are removed.
ci_exit_functions=()
ci_exit_paths=()
at_exit() { ci_exit_functions+=("$@"); }
remove_on_exit() { ci_exit_paths+=("$@"); }
ci_on_exit() {
  local status=$? action
  for action in "${ci_exit_functions[@]}"; do
    "$action" || true
  done
  if [[ ${#ci_exit_paths[@]} -gt 0 ]]; then
    rm -rf "${ci_exit_paths[@]}"
  fi
  if [[ $status -ne 0 ]] && $ci_counts_checks; then
    echo "$ci_name: $passed passed, 1 failed" >&2
  fi
}
trap ci_on_exit EXIT

# The project's one version, from CMakeLists.txt.
project_version() {
  local version
  version="$(sed -n 's/^project(zarn VERSION \([0-9.]*\).*/\1/p' "$ci_root/CMakeLists.txt")"
  [[ -n "$version" ]] || fail "no project version in CMakeLists.txt"
  echo "$version"
}

# build_and_test [--check FUNCTION] WHAT BUILD [CMAKE_ARGUMENT...]
# Configures BUILD (relative to the top of the checkout unless absolute) with the arguments,
# werror_flag and CMAKE_FLAGS, builds it, runs FUNCTION BUILD when given (a check of what was
# built), and runs the whole suite there with CTest; JOBS jobs at a time (default: one per core).
# Any failure ends the script.
build_and_test() {
  local check=""
  if [[ "$1" == --check ]]; then
    check="$2"
    shift 2
  fi
  local what="$1" build="$2"
  shift 2
  case "$build" in
    /*) ;;
    *) build="$ci_root/$build" ;;
  esac
  local jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}" started=$SECONDS
  # shellcheck disable=SC2086  # CMAKE_FLAGS holds several flags
  cmake -S "$ci_root" -B "$build" "$@" "${werror_flag[@]}" ${CMAKE_FLAGS:-} >/dev/null
  cmake --build "$build" -j "$jobs"
  if [[ -n "$check" ]]; then
    "$check" "$build"
  fi
  say "built in $((SECONDS - started)) s"

  started=$SECONDS
  (cd "$build" && ctest --output-on-failure -j "$jobs")
  say "the whole suite passed in the $what build in $((SECONDS - started)) s"
}

# python_left_out BUILD WHAT: the build, configured with -DZARN_PYTHON=ON, left the Python module
# out, as CMake does where no interpreter could load it; says so.
python_left_out() {
  grep -q '^ZARN_PYTHON_BUILT:INTERNAL=OFF' "$1/CMakeCache.txt" ||
    fail "the $2 build was asked for the Python module and did not leave it out"
  say "the Python module is left out of the $2 build, which no interpreter here could load"
}

# For what a built zarn links: needed_packages, check_depends_match_needed and check_runtime.
# The packages, one a line and sorted, that hold the shared libraries the program $1 links (its
# NEEDED entries), as dpkg knows them.
needed_packages() {
  local ldconfig soname path pkg
  ldconfig="$(command -v ldconfig || echo /sbin/ldconfig)"
  objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }' | while read -r soname; do
    # awk reads all of ldconfig's output: ending early would kill ldconfig with SIGPIPE.
    path="$("$ldconfig" -p | awk -v so="$soname" '$1 == so && /x86-64|x86_64|64bit/ && !n++ { print $NF }')"
    [[ -n "$path" ]] || path="$("$ldconfig" -p | awk -v so="$soname" '$1 == so && !n++ { print $NF }')"
    [[ -n "$path" ]] || fail "cannot find $soname, linked by $1"
    pkg="$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
      dpkg -S "/usr$path" 2>/dev/null)" || fail "no package holds $path"
    echo "${pkg%%:*}"
  done | sort -u
}

# check_depends_match_needed DEB PROGRAM: the Depends of the package DEB name exactly the packages
# of the libraries that its PROGRAM links; prints them on one line.
check_depends_match_needed() {
  local needed depends
  needed="$(needed_packages "$2")"
  depends="$(dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep . | sort -u)"
  [[ -n "$needed" && "$needed" == "$depends" ]] ||
    fail "$(basename "$1") depends on '${depends//$'\n'/ }' but its program links libraries of '${needed//$'\n'/ }'"
  echo "${depends//$'\n'/ }"
}

# check_runtime shared|static PROGRAM LABEL: the program links the shared C++ runtime (its NEEDED
# entries name libstdc++.so.6), or carries it (they name neither libstdc++ nor libgcc_s).
check_runtime() {
  local needed
  needed="$(objdump -p "$2" | awk '$1 == "NEEDED" { print $2 }' | tr '\n' ' ')"
  [[ -n "$needed" ]] || fail "$3: objdump lists no NEEDED entry of $2"
  case "$1" in
    shared) [[ " $needed" == *" libstdc++.so.6 "* ]] ||
      fail "$3 does not link the shared C++ runtime: it needs only $needed" ;;
    static) [[ " $needed" != *" libstdc++.so"* && " $needed" != *" libgcc_s.so"* ]] ||
      fail "$3 links the shared C++ runtime instead of carrying it: it needs $needed" ;;
    *) fail "check_runtime: shared or static, not $1" ;;
  esac
}

apt_install() {
  say "installing $*"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet.
  apt-get install -y -q --no-install-recommends "$@" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends "$@" >/dev/null; } ||
    fail "apt-get could not install $*"
}

# The FCs of a game file of 500 records of $2 bytes after 2 leading bytes, as "NUMBER FC" lines,
# worked out from the bytes alone rather than by the library under test: record n starts at
# $2 * (n - 1) + 2, its FC is the 3 bytes at 4, cut at the first NUL, trailing white space (bytes
# 9 to 13 and 32) removed. expected_planets takes a pdata.hst (85-byte records).
expected_fcs() {
  od -An -v -tu1 -w"$2" -j2 -N"$(($2 * 500))" "$1" | LC_ALL=C awk '{
    end = 7
    for (i = 5; i <= 7; i++) if ($i == 0) { end = i - 1; break }
    while (end >= 5 && ($end == 32 || ($end >= 9 && $end <= 13))) end--
    fc = ""
    for (i = 5; i <= end; i++) fc = fc sprintf("%c", $i)
    printf "%d %s\n", NR, fc
  }'
}
expected_planets() {
  expected_fcs "$1" 85
}
