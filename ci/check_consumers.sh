#!/usr/bin/env bash
# Checks that another program can take zarn's library in each of the usual ways, and gets the
# library and nothing else:
#   - with GoogleTest hidden from find_package, `make demo` builds and runs zarn, `make test`
#     refuses the build rather than pass an empty suite, and with -DBUILD_TESTING=OFF zarn
#     configures without asking for GoogleTest, builds and installs;
#   - the installed headers are exactly the public ones, none under internal/, and each compiles
#     on its own with -Wall -Wextra -pedantic -Werror under g++ and clang++;
#   - the program in ci/consumers/ builds through find_package from that install, through
#     pkg-config, through add_subdirectory and through FetchContent from a local clone, and prints
#     the planets of a sample game as its pdata.hst holds them. It has its own records/amounts.h
#     first on its include path, its own global struct Planet and SetGameDirectory and its own
#     target named `records`;
#   - as a subproject, zarn looks for no GoogleTest and adds none of its tests, tools, command,
#     install rules or packages.
# Any failure stops the script with a message and a non-zero status; temporary folders are
# removed on every exit. FetchContent takes the committed HEAD, so commit before relying on it.
# WERROR (ci/common.sh) reaches zarn's own build and the two builds that take it as a subproject.
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=ci/common.sh
source "$root/ci/common.sh" check_consumers
report_failures

for tool in clang++:clang pkg-config:pkg-config git:git; do
  command -v "${tool%%:*}" >/dev/null || apt_install "${tool#*:}"
done
jobs="$(nproc 2>/dev/null || echo 2)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-consumers.XXXXXX")"
remove_on_exit "$tmp"
consumer="$root/ci/consumers"
no_gtest=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

# Runs a command with its output in $tmp/NAME.log, shown only when the command fails.
logged() {
  local name="$1"
  shift
  if ! "$@" >"$tmp/$name.log" 2>&1; then
    tail -n 60 "$tmp/$name.log" >&2
    fail "$name: $*"
  fi
}

say "make demo on a machine without GoogleTest"
logged demo make -C "$root" demo BUILD="$tmp/demo-build" CMAKE_FLAGS="$no_gtest"
grep -q '^(exit status 0)$' "$tmp/demo.log" || fail "make demo did not run zarn to status 0"
if make -C "$root" test BUILD="$tmp/demo-build" CMAKE_FLAGS="$no_gtest" >"$tmp/refused.log" 2>&1; then
  fail "make test passed a build that has no tests"
fi
grep -q 'no test was built' "$tmp/refused.log" || fail "make test failed without saying why"

say "configuring, building and installing with -DBUILD_TESTING=OFF and no GoogleTest"
build="$tmp/build"
prefix="$tmp/prefix"
logged configure cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF "$no_gtest" "${werror_flag[@]}"
# CMake names the hiding variable as one the project never used: that is the proof it was not.
asked="$(grep -v CMAKE_DISABLE_FIND_PACKAGE_GTest "$tmp/configure.log" | grep -i 'googletest\|gtest' || true)"
[[ -z "$asked" ]] || fail "a build without tests still asked for GoogleTest: $asked"
grep -q CMAKE_DISABLE_FIND_PACKAGE_GTest "$tmp/configure.log" ||
  fail "a build without tests looked for GoogleTest"
logged build cmake --build "$build" -j "$jobs"
logged install cmake --install "$build" --prefix "$prefix"

say "checking the installed headers"
installed="$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)"
# A unit's tests may share a header beside it (zarn/records/record_kinds_test.h): not interface.
# zarn/version.h is made from zarn/version.h.in at configure time, and installed with the rest.
public="$(cd "$root" && printf '%s\n' zarn/*/*.h zarn/version.h | grep -v '_test\.h$' | sort)"
if [[ "$installed" != "$public" ]]; then
  fail "installed headers differ from the public ones: $(diff <(echo "$public") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ' || true)"
fi
for header in $installed; do
  for compiler in g++ clang++; do
    printf '#include "%s"\n' "$header" >"$tmp/one_header.cpp"
    logged header "$compiler" -std=c++17 -Wall -Wextra -pedantic -Werror -fsyntax-only \
      -I "$prefix/include" "$tmp/one_header.cpp"
  done
done
say "$(wc -w <<<"$installed") public headers installed, none internal, each compiles alone"

"$build/tools/make_sample_game" "$tmp/game"
expected_planets "$tmp/game/pdata.hst" >"$tmp/planets.expected"
[[ "$(wc -l <"$tmp/planets.expected")" -eq 500 ]] || fail "the sample pdata.hst holds no 500 planets"

# Runs the consumer built as $1 on the sample game and compares what it prints.
check_output() {
  local program="$1" label="$2"
  "$program" "$tmp/game" >"$tmp/$label.out" || fail "$label: list_fcs ended with status $?"
  cmp -s "$tmp/planets.expected" "$tmp/$label.out" ||
    fail "$label: list_fcs printed other planets than pdata.hst holds"
  say "$label: the consumer built and printed the 500 planets"
}

# Configures and builds the consumer with ZARN_FROM=$1 and further cache settings.
build_consumer() {
  local from="$1"
  shift
  logged "$from-configure" cmake -S "$consumer" -B "$tmp/consumer-$from" -DZARN_FROM="$from" "$@"
  logged "$from-build" cmake --build "$tmp/consumer-$from" -j "$jobs"
}

# As a subproject, zarn brings its three libraries and nothing else.
check_subproject() {
  local from="$1" dir="$tmp/consumer-$1"
  cmake --build "$dir" --target help >"$tmp/$from-targets.txt"
  for library in zarn_strings zarn_gamefiles zarn_records; do
    grep -q "\.\.\. $library\$" "$tmp/$from-targets.txt" || fail "$from: no target $library"
  done
  local extra
  extra="$(sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' "$tmp/$from-targets.txt" |
    grep -Ei 'test|gtest|gmock|fuzz|fault|bench|sample|codefixer|python|^zarn$|^install|^package' || true)"
  [[ -z "$extra" ]] || fail "$from: zarn added targets of its own build: ${extra//$'\n'/ }"
  if find "$dir" -name '*_test' -type f | grep .; then
    fail "$from: test programs were built (above)"
  fi
  # grep -q would end at its first match and leave the first grep to die of SIGPIPE, which
  # pipefail would make the pipe's status: the count reads every line.
  if [[ "$(grep -v DISABLE_FIND_PACKAGE "$dir/CMakeCache.txt" | grep -ci 'gtest')" != 0 ]]; then
    fail "$from: configuring looked for GoogleTest"
  fi
  [[ ! -e "$dir/CPackConfig.cmake" ]] || fail "$from: zarn brought its packaging along"
}

build_consumer package -DCMAKE_PREFIX_PATH="$prefix"
found="$(sed -n 's/^zarn_DIR:PATH=//p' "$tmp/consumer-package/CMakeCache.txt")"
[[ "$found" == "$prefix"/* ]] || fail "package: find_package(zarn) used '$found', not $prefix"
check_output "$tmp/consumer-package/list_fcs" "find_package"

pc="$(find "$prefix" -name zarn.pc)"
[[ -n "$pc" ]] || fail "no zarn.pc installed"
# shellcheck disable=SC2046  # the flags are meant to split
logged pkg-config c++ -std=c++17 -Wall -Wextra -pedantic -Werror -I "$consumer/include" \
  -o "$tmp/list_fcs_pc" "$consumer/list_fcs.cpp" "$consumer/own_records.cpp" \
  $(PKG_CONFIG_PATH="$(dirname "$pc")" pkg-config --cflags --libs zarn)
check_output "$tmp/list_fcs_pc" "pkg-config"

# A parent that asks for the Python module gets none, and is told so: the module is zarn's own.
build_consumer subdirectory -DZARN_SOURCE_DIR="$root" "$no_gtest" "${werror_flag[@]}" -DZARN_PYTHON=ON
check_subproject subdirectory
grep -q 'The Python module zarn is left out of a build inside another project' \
  "$tmp/subdirectory-configure.log" || fail "subdirectory: asked for the Python module, zarn did not say it leaves it out"
check_output "$tmp/consumer-subdirectory/list_fcs" "add_subdirectory"

logged clone git clone -q "$root" "$tmp/clone"
[[ -z "$(git -C "$root" status --porcelain)" ]] ||
  say "note: the working tree has uncommitted changes, which FetchContent does not see"
build_consumer fetch -DZARN_GIT_REPOSITORY="$tmp/clone" \
  -DZARN_GIT_TAG="$(git -C "$tmp/clone" rev-parse HEAD)" "$no_gtest" "${werror_flag[@]}"
check_subproject fetch
check_output "$tmp/consumer-fetch/list_fcs" "FetchContent"

say "all four consumers passed"
