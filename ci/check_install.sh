#!/usr/bin/env bash
# Checks what a user and a packager get from the build, after `make test`:
#   - `make install PREFIX=...` puts the stripped command (which carries the C++ runtime), its
#     manual page (gzip -9n), its bash completion, the library and the copyright files in place,
#     and `make uninstall` takes all of it away again, and nothing else;
#   - the consumer program in examples/ builds against the installed library, through the CMake
#     package and through pkg-config, and prints the planets of a sample game correctly;
#     find_package(zarn COMPONENTS ...) takes the three libraries and fails on any other;
#   - make uninstall keeps the directories that were there before the install, empty or not;
#   - built as the user nobody, root's make (test, demo, package, ...) in nobody's tree stops
#     before it writes anything there; nobody's install from a build whose manifest it cannot
#     write installs nothing; installed as root, the install rebuilds nothing and leaves only its
#     manifest in the build, owned by nobody, whose next make works; an install into /usr from a
#     build configured for /usr/local is refused before it installs anything;
#   - the Python module and its type stubs land where Debian's interpreter looks under the prefix
#     (lib/python3.X/dist-packages; the user's site-packages under the user base), stripped, and
#     import from outside the tree;
#   - the manual page renders without a single warning;
#   - `make package`, with the MinGW-w64 compilers off the PATH, apt-get made to fail and (where
#     the system allows it) no network, makes zarn_VERSION_ARCH.deb, libzarn-dev_VERSION_ARCH.deb
#     python3-zarn_VERSION_ARCH.deb and a .tar.gz; lintian --pedantic reports no tag on any .deb,
#     python3-zarn depends on the python3 it was built for and on what its module links; zarn is Multi-Arch:
#     foreign and libzarn-dev Multi-Arch: same; the command is
#     hardened and stripped and the static libraries carry no debugging information; zarn links
#     the shared C++ runtime and depends on exactly the packages of the libraries it links, while
#     the zarn of the .tar.gz carries the runtime;
#   - with g++ -m32 on amd64, an i386 libzarn-dev installs beside the amd64 one (Multi-Arch: same);
#   - the .deb files install with dpkg into a fresh root, where zarn runs a sample game, the
#     module of python3-zarn lists its planets, and
#     examples/ builds against libzarn-dev with find_package and with pkg-config; the same from
#     the unpacked .tar.gz, which also holds README.md and LICENSE;
#   - `make dist` makes zarn-VERSION.tar.gz of the tracked files only, which passes `make test`
#     unpacked elsewhere; CPack's own source package holds them too, and no build folder.
# Any failure stops the script with a message and a non-zero status. Temporary folders are
# removed on every exit. BUILD names the build folder (default: build, as in the Makefile).
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD:-build}"
case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

# shellcheck source=ci/common.sh
source "$root/ci/common.sh" check_install
report_failures
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-check-install.XXXXXX")"
remove_on_exit "$tmp"

# Runs a command with its output in a log, which is shown only when the command fails.
quietly() {
  local log="$tmp/last-command.log"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$*"
  fi
}

version="$(project_version)"

command -v groff >/dev/null || apt_install groff-base
command -v lintian >/dev/null || apt_install lintian
command -v pkg-config >/dev/null || apt_install pkg-config
command -v dpkg-buildflags >/dev/null || apt_install dpkg-dev
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
arch="$(dpkg --print-architecture)"
# The module is built for Debian's own interpreter.
python=/usr/bin/python3
[[ -x "$python" ]] || fail "no $python, Debian's interpreter, for the Python module"
python_version="$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
python_module="zarn$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
python_dir="lib/python$python_version/dist-packages"
[[ -f "$build/python/$python_module" ]] || fail "the build has no Python module $python_module: make test builds it"

# The planets of the game $2 as the module at $1 lists them, run outside the tree: "NUMBER FC".
python_planets() {
  (cd "$tmp" && PYTHONPATH="$1" "$python" -B -c '
import sys, zarn
assert zarn.__file__.startswith(sys.argv[2]), zarn.__file__
with zarn.Game(sys.argv[1]) as game:
    for planet in game.planets:
        print(planet.slot, planet.fc)
' "$2" "$1")
}

make_game() {
  quietly "$build/tools/make_sample_game" "$1"
  [[ -s "$1/pdata.hst" && -s "$1/ship.hst" && -s "$1/zarn.ini" ]] ||
    fail "make_sample_game left no complete game in $1"
}

# Runs the zarn binary $1 on a fresh sample game and checks status, console output, log and files.
check_zarn_run() {
  local bin="$1" label="$2" game="$tmp/game-$2" rc=0
  [[ -x "$bin" ]] || fail "$label: no executable $bin"

  (cd "$tmp" && "$bin" >"$tmp/usage.out" 2>&1) || rc=$?
  [[ $rc -eq 1 ]] || fail "$label: zarn without arguments ended with status $rc, not 1"
  grep -q 'Usage: zarn \[GameDirectory\]' "$tmp/usage.out" || fail "$label: no usage text"

  make_game "$game"
  cp -a "$game" "$game.before"
  rc=0
  (cd "$tmp" && "$bin" "$game" >"$tmp/run.out" 2>"$tmp/run.err") || rc=$?
  [[ $rc -eq 0 ]] || { cat "$tmp/run.err" >&2; fail "$label: zarn ended with status $rc"; }
  [[ ! -s "$tmp/run.err" ]] || { cat "$tmp/run.err" >&2; fail "$label: zarn wrote to stderr"; }
  [[ -f "$game/zarn.log" ]] || fail "$label: no zarn.log written"

  # The log is the version line, an empty line and the change reports; standard output is an
  # empty line, the same reports and another empty line. Every line ends in CR LF.
  local reports
  reports="$(grep -c 'has a ".*" setting!  Changed!' "$tmp/run.out" || true)"
  [[ "$reports" -gt 0 ]] || fail "$label: no change reported on the sample game"
  head -c 2 "$tmp/run.out" | cmp -s - <(printf '\r\n') || fail "$label: stdout does not start with CR LF"
  tail -c 2 "$tmp/run.out" | cmp -s - <(printf '\r\n') || fail "$label: stdout does not end with CR LF"
  head -n 1 "$game/zarn.log" | grep -q "^\\\$Id: zarn,v $version .*\\\$"$'\r'"\$" ||
    fail "$label: zarn.log does not start with the version line"
  cmp -s <(tail -n +3 "$game/zarn.log") <(sed '1d;$d' "$tmp/run.out") ||
    fail "$label: zarn.log and stdout do not hold the same change reports"
  [[ "$(sed -n 2p "$game/zarn.log")" == $'\r' ]] || fail "$label: no empty line after the version line"

  if cmp -s "$game/pdata.hst" "$game.before/pdata.hst" && cmp -s "$game/ship.hst" "$game.before/ship.hst"; then
    fail "$label: zarn reported changes but neither pdata.hst nor ship.hst changed"
  fi
  cmp -s "$game/zarn.ini" "$game.before/zarn.ini" || fail "$label: zarn.ini was changed"
  ok "$label: zarn ran the sample game, $reports changes, status 0"
}


# Builds examples/ against the zarn package under prefix $1, which find_package must take from
# the directory $3, and checks its output.
check_example_cmake() {
  local prefix="$1" label="$2" package_dir="$3" out="$tmp/example-$2"
  quietly cmake -S "$root/examples" -B "$out" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
  local found
  found="$(sed -n 's/^zarn_DIR:PATH=//p' "$out/CMakeCache.txt")"
  [[ "$found" -ef "$package_dir" ]] || fail "$label: find_package(zarn) used '$found', not $package_dir"
  quietly cmake --build "$out"
  "$out/list_planets" "$tmp/game-lib" >"$out/planets.txt"
  cmp "$tmp/planets.expected" "$out/planets.txt" || fail "$label: list_planets printed wrong planets"
  "$out/compare_games" "$tmp/game-lib" "$tmp/game-lib-changed" >"$out/side-by-side.txt"
  cmp "$tmp/side-by-side.expected" "$out/side-by-side.txt" ||
    fail "$label: compare_games printed the wrong FCs"
  ok "$label: examples/ built with find_package(zarn): list_planets printed 500 planets and" \
    "compare_games the FCs of two games at once, correctly"
}

# Builds examples/list_planets.cpp with the flags that pkg-config gives for zarn in the
# environment "$@" (PKG_CONFIG_PATH and so on), and checks its output.
check_example_pkgconfig() {
  local label="$1" flags
  shift
  [[ "$(env "$@" pkg-config --modversion zarn)" == "$version" ]] ||
    fail "$label: zarn.pc does not carry version $version"
  flags="$(env "$@" pkg-config --cflags --libs zarn)"
  # shellcheck disable=SC2086  # the flags are meant to split
  quietly g++ -std=c++17 -o "$tmp/list_planets-$label" "$root/examples/list_planets.cpp" $flags
  "$tmp/list_planets-$label" "$tmp/game-lib" >"$tmp/planets-$label.txt"
  cmp "$tmp/planets.expected" "$tmp/planets-$label.txt" ||
    fail "$label: list_planets built with pkg-config printed wrong planets"
  ok "$label: examples/list_planets.cpp built with pkg-config ($flags) and printed the same planets"
}

# $1 is compressed as Debian wants it, with gzip -9n: maximum compression (extra flags 2), no
# name and no time stamp (flags 0, time 0); it holds exactly the file $2.
check_gzip_9n() {
  [[ "$(od -An -tu1 -j3 -N6 "$1" | tr -s ' ')" == " 0 0 0 0 0 2" ]] || fail "$1 is not compressed with gzip -9n"
  cmp -s <(gzip -dc "$1") "$2" || fail "$1 does not hold $2"
}

# A program without its symbol table and its .comment section; static libraries without
# debugging information and .comment sections.
# What a tool prints is taken whole before grep -q looks at it: grep -q ends at its first match,
# and a tool still writing into the pipe then dies of SIGPIPE, which pipefail makes the pipe's
# status, so that a line that is there would read as missing (nm -D of zarn prints just over the
# 4 KiB that nm writes at once).
check_stripped() {
  local file sections
  for file in "$@"; do
    [[ -f "$file" ]] || fail "no $file"
    sections=$(readelf -SW "$file")
    ! grep -q -e '\.symtab' -e '\.debug_' -e '\.comment' <<<"$sections" || fail "$file is not stripped"
  done
}
check_stripped_libraries() {
  local file sections
  for file in "$@"; do
    [[ -f "$file" ]] || fail "no static library $file"
    sections=$(readelf -SW "$file")
    ! grep -q -e '\.debug_' -e '\.comment' <<<"$sections" ||
      fail "$file carries debugging information or .comment sections"
  done
}

make_game "$tmp/game-lib"
expected_planets "$tmp/game-lib/pdata.hst" >"$tmp/planets.expected"
[[ "$(wc -l <"$tmp/planets.expected")" -eq 500 ]] || fail "sample pdata.hst does not hold 500 planets"
# A second game, the first with its FCs changed by zarn, and the two side by side as
# compare_games prints them: "planet N "FC1" "FC2"", then the ships.
cp -R "$tmp/game-lib" "$tmp/game-lib-changed"
quietly "$build/app/zarn" "$tmp/game-lib-changed"
side_by_side() {
  LC_ALL=C paste <(expected_fcs "$tmp/game-lib/$2" "$3" | sed 's/ /\t/') \
    <(expected_fcs "$tmp/game-lib-changed/$2" "$3" | sed 's/^[0-9]* //') |
    LC_ALL=C awk -F '\t' -v kind="$1" '{ printf "%s %d \"%s\" \"%s\"\n", kind, $1, $2, $3 }'
}
{ side_by_side planet pdata.hst 85; side_by_side ship ship.hst 107; } >"$tmp/side-by-side.expected"
[[ "$(wc -l <"$tmp/side-by-side.expected")" -eq 1000 ]] || fail "no 1000 records side by side"
cmp -s "$tmp/game-lib/pdata.hst" "$tmp/game-lib-changed/pdata.hst" &&
  fail "zarn changed no planet of the second game"

say "installing into a temporary prefix"
prefix="$tmp/prefix"
# Two directories that are there before the install, empty: make uninstall must leave them.
mkdir -p "$prefix/include" "$prefix/share/man"
quietly make -C "$root" install BUILD="$build" PREFIX="$prefix"
for f in bin/zarn share/man/man1/zarn.1.gz share/bash-completion/completions/zarn \
  share/doc/zarn/copyright share/doc/zarn/changelog.gz \
  share/doc/libzarn-dev/copyright share/doc/libzarn-dev/changelog.gz \
  include/zarn/strings/xstring.h include/zarn/gamefiles/game_directory.h \
  include/zarn/gamefiles/field_codec.h include/zarn/records/planet.h include/zarn/records/ship.h \
  include/zarn/records/amounts.h include/zarn/records/static_data.h include/zarn/version.h \
  lib/libzarn_strings.a lib/libzarn_gamefiles.a lib/libzarn_records.a \
  lib/cmake/zarn/zarnConfig.cmake lib/cmake/zarn/zarnConfigVersion.cmake lib/pkgconfig/zarn.pc \
  "$python_dir/$python_module" "$python_dir/zarn.pyi" share/doc/python3-zarn/copyright; do
  [[ -f "$prefix/$f" ]] || fail "make install did not install $f"
done
if find "$prefix" \( -iname '*test*' -o -name 'code_fixer*' -o -name '*codefixer*' \) | grep .; then
  fail "make install installed test or command-internal files (above)"
fi
check_stripped "$prefix/bin/zarn"
check_stripped "$prefix/$python_dir/$python_module"
[[ "$(stat -c %a "$prefix/$python_dir/$python_module")" == 644 ]] || fail "the installed module is not rw-r--r--"
check_runtime static "$prefix/bin/zarn" "the zarn of make install"
check_stripped_libraries "$prefix"/lib/libzarn_*.a
cmp -s "$prefix/share/bash-completion/completions/zarn" "$root/app/zarn.bash-completion" ||
  fail "the installed bash completion is not app/zarn.bash-completion"
ok "installed: stripped command carrying the C++ runtime, manual page, bash completion, copyright files, headers, stripped static libraries, CMake package and zarn.pc"

check_example_cmake "$prefix" installed "$prefix/lib/cmake/zarn"
python_planets "$prefix/$python_dir" "$tmp/game-lib" >"$tmp/python-planets.txt"
cmp "$tmp/planets.expected" "$tmp/python-planets.txt" || fail "the installed Python module listed wrong planets"
ok "Python module: installed into $python_dir, stripped, rw-r--r--, and lists the planets from outside the tree"

# find_package(zarn COMPONENTS ...) finds the three libraries and nothing else: "status COMPONENTS".
mkdir "$tmp/components"
cat >"$tmp/components/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(zarn_components NONE)
find_package(zarn CONFIG REQUIRED COMPONENTS ${WANT})
CMAKE
for case in "0 records" "0 strings;gamefiles;records" "1 bogus" "1 records;bogus"; do
  want="${case#* }" rc=0
  cmake -S "$tmp/components" -B "$tmp/components/build-$RANDOM" -DCMAKE_PREFIX_PATH="$prefix" \
    "-DWANT=$want" >"$tmp/components.log" 2>&1 || rc=$?
  if [[ "${case%% *}" == 0 ]]; then
    [[ $rc -eq 0 ]] || { cat "$tmp/components.log" >&2; fail "find_package(zarn COMPONENTS $want) failed"; }
  else
    { [[ $rc -ne 0 ]] && grep -q 'zarn_FOUND to FALSE' "$tmp/components.log"; } ||
      { cat "$tmp/components.log" >&2; fail "find_package(zarn COMPONENTS $want) did not fail for want of the component"; }
  fi
done
ok "find_package(zarn COMPONENTS ...) finds records, gamefiles and strings, and fails on bogus"
check_example_pkgconfig installed PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
check_zarn_run "$prefix/bin/zarn" installed

say "rendering the manual page"
page="$prefix/share/man/man1/zarn.1.gz"
check_gzip_9n "$page" "$root/doc/zarn.1"
gzip -dc "$page" >"$tmp/zarn.1"
warnings="$(groff -man -ww -z "$tmp/zarn.1" 2>&1)"
[[ -z "$warnings" ]] || fail "groff warns about the manual page: $warnings"
groff -man -ww -Tutf8 "$tmp/zarn.1" 2>&1 >"$tmp/zarn.txt" | (! grep .) || fail "groff warns when rendering the manual page"
for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' EXAMPLES NOTES 'SEE ALSO'; do
  grep -q "^$section\$" <(sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' "$tmp/zarn.txt") ||
    fail "the manual page has no section $section"
done
if command -v man >/dev/null; then
  [[ "$(man -M "$prefix/share/man" -w zarn)" -ef "$page" ]] || fail "man -M PREFIX/share/man does not find zarn"
fi
ok "manual page: compressed with gzip -9n, no warnings, every section present"

say "uninstalling"
# Someone else's file beside zarn's manual page stays, and so does its directory.
echo other >"$prefix/share/man/man1/other.1"
quietly make -C "$root" uninstall BUILD="$build"
left="$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
[[ "$left" == "./include ./share ./share/man ./share/man/man1 ./share/man/man1/other.1 " ]] ||
  fail "make uninstall left or took the wrong things; what is left: $left"
[[ ! -e "$build/install_manifest.txt" && ! -e "$build/install_directories.txt" ]] ||
  fail "make uninstall kept the install manifest or the list of the install's directories"
# The same for a DESTDIR install into the default prefix, /usr/local, whose include/ is there.
stage="$tmp/stage"
mkdir -p "$stage/usr/local/include"
quietly make -C "$root" install BUILD="$build" PREFIX=/usr/local DESTDIR="$stage"
[[ -f "$stage/usr/local/include/zarn/records/planet.h" ]] || fail "make install DESTDIR=... installed no headers"
quietly make -C "$root" uninstall BUILD="$build"
left="$(cd "$stage" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
[[ "$left" == "./usr ./usr/local ./usr/local/include " ]] ||
  fail "make uninstall after an install into DESTDIR left or took the wrong things; what is left: $left"
ok "make uninstall removed every installed file and the directories that the install made, and kept the empty include/ and share/man/ that were there before"
# Under the user base the module goes to the user's site-packages, which the interpreter searches
# by itself; staged, so that no file lands in the real one.
user_base="$("$python" -c 'import site; print(site.getuserbase())')"
user_site="$("$python" -c 'import site; print(site.getusersitepackages())')"
quietly make -C "$root" install BUILD="$build" PREFIX="$user_base" DESTDIR="$tmp/user-stage"
[[ -f "$tmp/user-stage$user_site/$python_module" ]] ||
  fail "make install PREFIX=$user_base did not put the module into $user_site"
quietly make -C "$root" uninstall BUILD="$build"
[[ ! -e "$tmp/user-stage$user_site/$python_module" ]] || fail "make uninstall left the module in the user's site-packages"
ok "make install PREFIX=$user_base puts the module into the user's site-packages, $user_site, and make uninstall takes it away"

# A user builds, root installs: the install compiles and configures nothing, and leaves in the
# build folder only its manifest and DESTDIR, owned by the user, whose next make still works. An
# install into /usr from a build configured for /usr/local is refused, naming the way out.
if [[ "$(id -u)" -eq 0 ]] && id nobody >/dev/null 2>&1; then
  say "building as nobody, installing as root"
  chmod 711 "$tmp"
  user_tree="$tmp/user-tree"
  mkdir "$user_tree"
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$user_tree"
  chown -R nobody "$user_tree"
  as_nobody() { runuser -u nobody -- env HOME="$user_tree" "$@"; }
  quietly as_nobody make -C "$user_tree" CMAKE_FLAGS=-DZARN_BUILD_TESTS=OFF
  # Root's make in the user's tree would leave files there that the user cannot remove: each
  # target that writes stops at once and says so (sudo make test after the user's make).
  for goal in all test demo package package-windows dist; do
    rc=0
    make -C "$user_tree" "$goal" >"$tmp/root-goal.log" 2>&1 || rc=$?
    { [[ $rc -ne 0 ]] && grep -q 'belongs to nobody: as root, make would leave files there' "$tmp/root-goal.log"; } ||
      { cat "$tmp/root-goal.log" >&2; fail "make $goal as root in nobody's tree did not stop with the way out"; }
  done
  ! (cd "$user_tree" && find . ! -user nobody | grep .) >&2 ||
    fail "make as root left files in the user's tree that the user does not own (above)"
  # An install that cannot write its manifest into the build (nobody installs from a build that it
  # may not write to) installs nothing.
  mkdir "$tmp/nobody-prefix"
  chown nobody "$tmp/nobody-prefix"
  for unwritable in build build/install_manifest.txt; do
    as_nobody touch "$user_tree/build/install_manifest.txt"
    chmod a-w "$user_tree/$unwritable"
    rc=0
    as_nobody make -C "$user_tree" install PREFIX="$tmp/nobody-prefix" >"$tmp/nobody-install.log" 2>&1 || rc=$?
    chmod u+w "$user_tree/$unwritable"
    rm "$user_tree/build/install_manifest.txt"
    { [[ $rc -ne 0 ]] && grep -q 'cannot be written' "$tmp/nobody-install.log" &&
      [[ -z "$(find "$tmp/nobody-prefix" -mindepth 1)" ]]; } ||
      { cat "$tmp/nobody-install.log" >&2; fail "make install with an unwritable $unwritable did not stop before it installed anything"; }
  done
  snapshot() { (cd "$user_tree/build" && find . -printf '%p %y %s %T@ %u\n' | LC_ALL=C sort); }
  snapshot >"$tmp/user-build.before"
  quietly make -C "$user_tree" install PREFIX="$tmp/root-prefix"
  [[ -x "$tmp/root-prefix/bin/zarn" && -f "$tmp/root-prefix/lib/pkgconfig/zarn.pc" ]] ||
    fail "make install as root did not install from the user's build"
  snapshot >"$tmp/user-build.after"
  changed="$({ diff "$tmp/user-build.before" "$tmp/user-build.after" || true; } | sed -n 's/^> \.\/\([^ ]*\) .*/\1/p' | tr '\n' ' ')"
  [[ "$changed" == "install_destdir.txt install_directories.txt install_manifest.txt " ]] ||
    fail "make install as root changed more in the user's build than its manifest: $changed"
  ! (cd "$user_tree" && find . ! -user nobody | grep .) >&2 ||
    fail "make install as root left files in the user's tree that the user does not own (above)"
  quietly as_nobody make -C "$user_tree" CMAKE_FLAGS=-DZARN_BUILD_TESTS=OFF
  quietly make -C "$user_tree" uninstall
  [[ -z "$(find "$tmp/root-prefix" -type f)" ]] || fail "make uninstall as root left files behind"

  rc=0
  make -C "$user_tree" install PREFIX=/usr DESTDIR="$tmp/usr-root" >"$tmp/usr.log" 2>&1 || rc=$?
  { [[ $rc -ne 0 && ! -e "$tmp/usr-root" ]] && grep -q 'make PREFIX=/usr' "$tmp/usr.log"; } ||
    { cat "$tmp/usr.log" >&2; fail "an install into /usr from a build for /usr/local was not refused before anything was installed"; }
  quietly as_nobody make -C "$user_tree" PREFIX=/usr CMAKE_FLAGS=-DZARN_BUILD_TESTS=OFF
  # Without PREFIX, the install takes the prefix that make was given.
  quietly make -C "$user_tree" install DESTDIR="$tmp/usr-root"
  { [[ -f "$tmp/usr-root/usr/lib/$multiarch/libzarn_records.a" ]] &&
    grep -qx 'prefix=/usr' "$tmp/usr-root/usr/lib/$multiarch/pkgconfig/zarn.pc"; } ||
    fail "make PREFIX=/usr and make install did not put the library in usr/lib/$multiarch"
  ok "built as nobody: root's make, make test, demo, package, package-windows and dist stop at once; nobody's install without a writable manifest installs nothing; installed as root: nothing rebuilt, only the manifest added and owned by nobody; PREFIX=/usr wants make PREFIX=/usr first"
else
  say "not root, or no user nobody: the user-then-root install is not checked"
fi

say "making the packages with the MinGW-w64 compilers off the PATH and apt-get failing"
# A PATH of links to every program on the PATH except MinGW-w64's, with an apt-get and an apt
# that note their call and fail. The packages are made in build folders of this check's own, so
# that no build folder of the checkout keeps a compiler path into the temporary folder.
lean_path="$tmp/path"
mkdir "$lean_path"
# The stubs come first, so that no link to the real apt-get is ever written through.
for name in apt-get apt; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 97\n' "$name" "$tmp/installs.log" >"$lean_path/$name"
  chmod +x "$lean_path/$name"
done
IFS=: read -ra path_dirs <<<"$PATH"
for dir in "${path_dirs[@]}"; do
  [[ -d "$dir" ]] || continue
  for program in "$dir"/*; do
    name="${program##*/}"
    [[ -x "$program" && ! -d "$program" && "$name" != *mingw32* && ! -e "$lean_path/$name" ]] || continue
    ln -s "$program" "$lean_path/$name"
  done
done
! PATH="$lean_path" command -v x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-win32 >/dev/null ||
  fail "MinGW-w64 is still on the PATH"
offline=()
if unshare -n true 2>/dev/null; then
  offline=(unshare -n)
else
  say "no network namespace here: the packages are made with the network on"
fi
packages="$tmp/packages"
quietly env PATH="$lean_path" "${offline[@]}" make -C "$root" package BUILD="$packages"
[[ ! -e "$tmp/installs.log" ]] || fail "make package tried to install: $(cat "$tmp/installs.log")"
zarn_deb="$packages/zarn_${version}_$arch.deb"
dev_deb="$packages/libzarn-dev_${version}_$arch.deb"
python_deb="$packages/python3-zarn_${version}_$arch.deb"
tarball="$packages/zarn-$version-Linux.tar.gz"
for f in "$zarn_deb" "$dev_deb" "$python_deb" "$tarball"; do
  [[ -f "$f" ]] || fail "make package did not make $(basename "$f")"
done
ok "make package made $(basename "$zarn_deb"), $(basename "$dev_deb"), $(basename "$python_deb") and $(basename "$tarball") without MinGW-w64 and apt-get${offline:+, offline}"

say "lintian $(basename "$zarn_deb") $(basename "$dev_deb") $(basename "$python_deb")"
lintian_rc=0
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$zarn_deb" "$dev_deb" "$python_deb" \
  >"$tmp/lintian.out" 2>&1 || lintian_rc=$?
grep -v 'running with root privileges' "$tmp/lintian.out" | sed 's/^/  /' | grep . || echo "  (no tags)"
{ [[ $lintian_rc -eq 0 ]] && ! grep -q '^[EWIPX]: ' "$tmp/lintian.out"; } || fail "lintian --pedantic reports tags (above)"
ok "lintian --pedantic: no tag on any package"

# Package name, version, section and description.
check_control() {
  local deb="$1" package="$2" section="$3" word="$4" description
  [[ "$(dpkg-deb -f "$deb" Package)" == "$package" ]] || fail "$deb is not the package $package"
  [[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "$package has not the version $version"
  [[ "$(dpkg-deb -f "$deb" Section)" == "$section" ]] || fail "$package is not in the section $section"
  description="$(dpkg-deb -f "$deb" Description)"
  [[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 && "$description" == *"$word"* ]] ||
    fail "$package has no proper description: $description"
}
check_control "$zarn_deb" zarn utils "three-character code"
check_control "$dev_deb" libzarn-dev libdevel find_package
check_control "$python_deb" python3-zarn python zarn.Game
[[ "$(dpkg-deb -f "$zarn_deb" Multi-Arch)" == foreign && "$(dpkg-deb -f "$dev_deb" Multi-Arch)" == same ]] ||
  fail "zarn is not Multi-Arch: foreign, or libzarn-dev not Multi-Arch: same"

# zarn must depend on exactly the packages that hold the shared libraries its binary links, and
# the C++ runtime is one of them.
dpkg-deb -x "$zarn_deb" "$tmp/zarn-deb"
depends="$(check_depends_match_needed "$zarn_deb" "$tmp/zarn-deb/usr/bin/zarn")"
check_runtime shared "$tmp/zarn-deb/usr/bin/zarn" "the .deb's zarn"
[[ -z "$(dpkg-deb -f "$dev_deb" Depends)" ]] || fail "libzarn-dev has dependencies, but it holds no program"
# python3-zarn: the one python3 its module was built for, as Debian's Python policy asks, and
# exactly the packages of the libraries the module links.
dpkg-deb -x "$python_deb" "$tmp/python-deb"
python_next="${python_version%.*}.$((${python_version#*.} + 1))"
python_depends="$(dpkg-deb -f "$python_deb" Depends)"
[[ "$python_depends" == "python3 (<< $python_next), python3 (>= $python_version~), "* ]] ||
  fail "python3-zarn does not depend on python3 $python_version alone: $python_depends"
needed="$(needed_packages "$tmp/python-deb/usr/lib/python3/dist-packages/$python_module")"
linked="$(echo "${python_depends#*~), }" | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep . | sort -u)"
[[ "$needed" == "$linked" ]] ||
  fail "python3-zarn depends on '${linked//$'\n'/ }' but its module links libraries of '${needed//$'\n'/ }'"
ok "control fields: zarn in utils and Multi-Arch: foreign, libzarn-dev in libdevel and Multi-Arch: same, python3-zarn in python, all $version; zarn depends on $depends and links the shared C++ runtime, python3-zarn on $python_depends"

say "installing both packages into a fresh root with dpkg"
fresh="$tmp/root"
mkdir -p "$fresh/var/lib/dpkg/info" "$fresh/var/lib/dpkg/updates" "$fresh/var/log"
touch "$fresh/var/lib/dpkg/status"
# The fresh root has no libc6 and so on; zarn runs with those of this system.
quietly dpkg --root="$fresh" --force-depends -i "$zarn_deb" "$dev_deb" "$python_deb"
# The files (not directories) of an installed package, sorted, without the leading slash.
package_files() {
  dpkg --root="$fresh" -L "$1" | while read -r f; do
    [[ -d "$fresh$f" ]] || echo "${f#/}"
  done | LC_ALL=C sort
}
lib="usr/lib/$multiarch"
zarn_files="$(package_files zarn | tr '\n' ' ')"
[[ "$zarn_files" == "usr/bin/zarn usr/share/bash-completion/completions/zarn usr/share/doc/zarn/changelog.gz usr/share/doc/zarn/copyright usr/share/man/man1/zarn.1.gz " ]] ||
  fail "the package zarn holds $zarn_files"
package_files libzarn-dev >"$tmp/libzarn-dev.files"
for f in usr/include/zarn/records/planet.h usr/include/zarn/strings/xstring.h usr/include/zarn/version.h \
  "$lib/libzarn_records.a" "$lib/libzarn_gamefiles.a" "$lib/libzarn_strings.a" \
  "$lib/cmake/zarn/zarnConfig.cmake" "$lib/pkgconfig/zarn.pc" \
  usr/share/doc/libzarn-dev/copyright usr/share/doc/libzarn-dev/changelog.gz; do
  grep -qx "$f" "$tmp/libzarn-dev.files" || fail "the package libzarn-dev does not hold $f"
done
! grep -v -e '^usr/include/zarn/' -e "^$lib/" -e '^usr/share/doc/libzarn-dev/' "$tmp/libzarn-dev.files" ||
  fail "the package libzarn-dev holds files outside the headers, $lib and its documents (above)"
python_files="$(package_files python3-zarn | tr '\n' ' ')"
[[ "$python_files" == "usr/lib/python3/dist-packages/$python_module usr/lib/python3/dist-packages/zarn.pyi usr/share/doc/python3-zarn/changelog.gz usr/share/doc/python3-zarn/copyright " ]] ||
  fail "the package python3-zarn holds $python_files"
python_planets "$fresh/usr/lib/python3/dist-packages" "$tmp/game-lib" >"$tmp/deb-planets.txt"
cmp "$tmp/planets.expected" "$tmp/deb-planets.txt" || fail "the module of python3-zarn listed wrong planets"
check_stripped "$fresh/usr/lib/python3/dist-packages/$python_module"
ok "dpkg installed zarn (the command, its manual page and completion) libzarn-dev (headers, $lib) and python3-zarn (the module, stripped, which lists the planets)"

# Multi-Arch: same holds only if libzarn-dev of two architectures can be installed side by side,
# every file they share (headers, documents) the same in both. With a compiler that builds for
# i386 (g++-multilib, which ci/test32.sh installs), an i386 libzarn-dev is made and installed
# beside the amd64 one in a fresh root.
if [[ "$arch" == amd64 ]] && echo 'int main() {}' | g++ -m32 -x c++ -o "$tmp/m32-probe" - 2>/dev/null; then
  say "making an i386 libzarn-dev and installing it beside the amd64 one"
  quietly env CXX="g++ -m32" DEB_HOST_ARCH=i386 cmake -C "$root/cmake/DebianBuild.cmake" -S "$root" \
    -B "$tmp/i386-build" -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu \
    -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=i386 -DZARN_BUILD_COMMAND=OFF "${werror_flag[@]}"
  quietly cmake --build "$tmp/i386-build" -j "$(nproc)"
  (cd "$tmp/i386-build" && quietly cpack -G DEB -B "$tmp/i386")
  i386_deb="$tmp/i386/libzarn-dev_${version}_i386.deb"
  [[ -f "$i386_deb" && "$(dpkg-deb -f "$i386_deb" Architecture)" == i386 ]] || fail "no i386 libzarn-dev was made"
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$i386_deb" >"$tmp/lintian-i386.out" 2>&1 ||
    { cat "$tmp/lintian-i386.out" >&2; fail "lintian --pedantic reports tags on the i386 libzarn-dev (above)"; }
  both="$tmp/multiarch-root"
  mkdir -p "$both/var/lib/dpkg/info" "$both/var/lib/dpkg/updates" "$both/var/log"
  touch "$both/var/lib/dpkg/status"
  quietly dpkg --root="$both" --add-architecture i386
  quietly dpkg --root="$both" --force-depends -i "$dev_deb" "$i386_deb"
  [[ "$(dpkg-query --admindir="$both/var/lib/dpkg" -W -f '${Package}:${Architecture} ${Status}\n' | LC_ALL=C sort | tr '\n' ' ')" == \
    "libzarn-dev:amd64 install ok installed libzarn-dev:i386 install ok installed " ]] ||
    fail "libzarn-dev for amd64 and i386 are not both installed"
  [[ -f "$both/usr/lib/i386-linux-gnu/libzarn_records.a" && -f "$both/usr/lib/$multiarch/libzarn_records.a" ]] ||
    fail "the two libzarn-dev packages did not each put their libraries in their multiarch directory"
  ok "libzarn-dev for amd64 and for i386 install side by side (Multi-Arch: same); lintian --pedantic finds no tag on the i386 one"
else
  say "no amd64 host with g++ -m32: libzarn-dev for two architectures side by side is not checked"
fi

head -n 1 "$build/package-docs/changelog" | grep -qx "zarn ($version) unstable; urgency=medium" ||
  fail "the changelog made of NEWS does not begin with version $version"
for package in zarn libzarn-dev python3-zarn; do
  docs="$fresh/usr/share/doc/$package"
  check_gzip_9n "$docs/changelog.gz" "$build/package-docs/changelog"
  { grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$docs/copyright" &&
    grep -qx 'Copyright: 2026 the zarn developers' "$docs/copyright" &&
    grep -qx 'License: Expat' "$docs/copyright"; } || fail "$package: no machine-readable copyright file of the zarn developers"
done
check_gzip_9n "$fresh/usr/share/man/man1/zarn.1.gz" "$root/doc/zarn.1"
ok "copyright files in Debian's machine-readable format; changelog and manual page compressed with gzip -9n"

# Hardening: a position independent executable, relocations read-only and bound at start,
# fortified functions and the stack protector; stripped, as are the static libraries.
zarn_bin="$fresh/usr/bin/zarn"
header=$(readelf -hW "$zarn_bin")
segments=$(readelf -lW "$zarn_bin")
dynamic=$(readelf -dW "$zarn_bin")
symbols=$(nm -D "$zarn_bin")
grep -q 'Type: *DYN' <<<"$header" || fail "zarn is not a position independent executable"
grep -q GNU_RELRO <<<"$segments" || fail "zarn has no read-only relocations (relro)"
grep -q 'FLAGS.*BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || fail "zarn is not linked with -z now (bindnow)"
grep -q '__[a-z]*printf_chk' <<<"$symbols" || fail "zarn calls no fortified function"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "zarn is not built with the stack protector"
check_stripped "$zarn_bin"
check_stripped_libraries "$fresh/$lib"/libzarn_*.a
ok "zarn is hardened (PIE, relro, bindnow, fortify, stack protector) and stripped; the static libraries carry no debugging information"

check_zarn_run "$zarn_bin" deb
check_example_cmake "$fresh/usr" deb "$fresh/$lib/cmake/zarn"
pc="$fresh/$lib/pkgconfig/zarn.pc"
{ grep -qx 'prefix=/usr' "$pc" && ! grep -q -e '//' -e '/\./' -e '/\.\./' "$pc"; } ||
  fail "zarn.pc of libzarn-dev has no prefix /usr or paths that are not normalised: $(cat "$pc")"
# The root stands in for /: pkg-config puts it before the paths of zarn.pc.
check_example_pkgconfig deb PKG_CONFIG_PATH= PKG_CONFIG_LIBDIR="$fresh/$lib/pkgconfig" \
  PKG_CONFIG_SYSROOT_DIR="$fresh" PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1

say "unpacking $(basename "$tarball")"
mkdir "$tmp/tar"
tar -xzf "$tarball" -C "$tmp/tar"
tar_top="$tmp/tar/$(basename "$tarball" .tar.gz)"
for f in README.md LICENSE bin/zarn share/man/man1/zarn.1.gz include/zarn/strings/xstring.h \
  "lib/$multiarch/cmake/zarn/zarnConfig.cmake" share/doc/zarn/copyright; do
  [[ -f "$tar_top/$f" ]] || fail ".tar.gz does not hold $(basename "$tarball" .tar.gz)/$f"
done
{ cmp -s "$tar_top/LICENSE" "$root/LICENSE" && cmp -s "$tar_top/README.md" "$root/README.md"; } ||
  fail ".tar.gz: README.md or LICENSE is not the one of the sources"
check_runtime static "$tar_top/bin/zarn" "the zarn of the .tar.gz"
duplicates="$(tar -tzf "$tarball" | LC_ALL=C sort | uniq -d)"
[[ -z "$duplicates" ]] || fail ".tar.gz lists these entries more than once: ${duplicates//$'\n'/ }"
# The oldest glibc that runs it, as README.md says it: that of the newest symbol version it needs.
glibc_needed="$(objdump -T "$tar_top/bin/zarn" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -V | tail -n 1)"
glibc_said="$(sed -n 's/.*.zarn-[0-9.]*-Linux\.tar\.gz. |.* with glibc \([0-9][0-9.]*\) or newer.*/\1/p' "$root/README.md")"
[[ -n "$glibc_needed" && "$glibc_said" == "$glibc_needed" ]] ||
  fail "the zarn of the .tar.gz needs glibc $glibc_needed, but README.md's list of packages says '${glibc_said:-nothing}'"
ok ".tar.gz: $(basename "$tarball") holds README.md and LICENSE beside the command (which carries the C++ runtime and needs glibc $glibc_needed, as README.md says), manual page and library, each entry once"
check_zarn_run "$tar_top/bin/zarn" tar.gz
check_example_cmake "$tar_top" tar.gz "$tar_top/lib/$multiarch/cmake/zarn"
# The archive is unpacked anywhere: its zarn.pc finds the prefix from its own place.
check_example_pkgconfig tar.gz PKG_CONFIG_PATH="$tar_top/lib/$multiarch/pkgconfig"

say "making the source archive and running make test in it"
quietly make -C "$root" dist BUILD="$tmp/dist"
source_archive="$tmp/dist/zarn-$version.tar.gz"
[[ -f "$source_archive" ]] || fail "make dist did not make zarn-$version.tar.gz"
tar -tzf "$source_archive" | grep -v '/$' | LC_ALL=C sort >"$tmp/dist.files"
git ls-tree -r --name-only HEAD | sed "s|^|zarn-$version/|" | LC_ALL=C sort >"$tmp/tracked.files"
diff "$tmp/tracked.files" "$tmp/dist.files" >&2 ||
  fail "zarn-$version.tar.gz does not hold exactly the tracked files under zarn-$version/ (above)"
mkdir "$tmp/elsewhere"
tar -xzf "$source_archive" -C "$tmp/elsewhere"
quietly make -C "$tmp/elsewhere/zarn-$version" test
ok "make dist: zarn-$version.tar.gz holds the $(wc -l <"$tmp/dist.files") tracked files only and passes make test unpacked elsewhere"

say "making CPack's own source package"
rm -f "$packages/zarn-$version.tar.gz"
# make package configured its build folder as $packages-package.
quietly cpack --config "$packages-package/CPackSourceConfig.cmake" -B "$packages"
cpack_source="$packages/zarn-$version.tar.gz"
[[ -f "$cpack_source" ]] || fail "cpack --config CPackSourceConfig.cmake made no zarn-$version.tar.gz"
tar -tzf "$cpack_source" | grep -v '/$' | LC_ALL=C sort >"$tmp/cpack-source.files"
! grep -E "^zarn-$version/(\.git|build)(/|-)" "$tmp/cpack-source.files" >&2 ||
  fail "CPack's source package holds the repository or a build folder (above)"
comm -23 "$tmp/tracked.files" "$tmp/cpack-source.files" | grep . >&2 &&
  fail "CPack's source package lacks tracked files (above)"
ok "CPack's source package: every tracked file, no build folder, no .git ($(du -k "$cpack_source" | cut -f1) KiB)"

finish
