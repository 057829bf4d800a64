#!/usr/bin/env bash
# Checks that a distribution can package zarn the way its packagers write packages: the source
# archive of `make dist`, unpacked in a temporary folder, gets a debian/ folder of its own (made
# here, not kept in the project) whose rules are
#   dh $@ --buildsystem=cmake, with -DZARN_INSTALL_PACKAGE_DOCS=OFF and dh_missing --fail-missing,
# and `dpkg-buildpackage -us -uc -b` builds it, the Python module with it (-DZARN_PYTHON=ON and
# dh-sequence-python3, into python3-zarn): configure, build, the whole suite (dh_auto_test),
# install, and every installed file claimed by a package (the same with plain `dh $@`, which would
# take the Makefile at the top, stops with the way out). lintian --pedantic then reports no tag
# on the .deb files, which hold what they should and carry the packager's copyright file rather
# than the upstream one; python3-zarn depends on what dh_python3 gives, which is the python3
# range that make package writes into its own python3-zarn. Its zarn links the shared C++ runtime and depends on exactly the
# packages of what it links, and so does the zarn of a build with the nocheck profile (GoogleTest
# is Build-Depends: libgtest-dev <!nocheck>).
# Usage: ci/check_debian_downstream.sh   (installs debhelper, and the like, when missing)
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=ci/common.sh
source "$root/ci/common.sh" debian-downstream
report_failures
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-debian-downstream.XXXXXX")"
remove_on_exit "$tmp"

version="$(project_version)"
command -v dh >/dev/null || apt_install debhelper
command -v lintian >/dev/null || apt_install lintian
[[ -f /usr/include/gtest/gtest.h ]] || apt_install libgtest-dev
command -v dh_python3 >/dev/null || apt_install dh-python
for package in python3-dev pybind11-dev python3-pytest; do
  dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || apt_install "$package"
done
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
jobs="$(nproc 2>/dev/null || echo 2)"
[[ $jobs -le 8 ]] || jobs=8

make -C "$root" dist BUILD="$tmp/dist" >"$tmp/dist.log" 2>&1 || { cat "$tmp/dist.log" >&2; fail "make dist"; }
tar -xzf "$tmp/dist/zarn-$version.tar.gz" -C "$tmp"
src="$tmp/zarn-$version"
mkdir -p "$src/debian/source"

echo '3.0 (quilt)' >"$src/debian/source/format"
# A first upload closes its "intent to package" bug; lintian asks for one.
cat >"$src/debian/changelog" <<CHANGELOG
zarn ($version-1) unstable; urgency=medium

  * Initial release. (Closes: #1000000)

 -- Pat Packager <pat@example.org>  Tue, 22 Dec 2026 00:00:00 +0000
CHANGELOG
cat >"$src/debian/control" <<'CONTROL'
Source: zarn
Section: utils
Priority: optional
Maintainer: Pat Packager <pat@example.org>
Build-Depends: debhelper-compat (= 13), cmake (>= 3.20), libgtest-dev <!nocheck>,
 dh-sequence-python3, python3-dev, pybind11-dev, python3-pytest <!nocheck>
Standards-Version: 4.6.2
Rules-Requires-Root: no
Homepage: https://example.org/zarn

Package: zarn
Architecture: any
Multi-Arch: foreign
Depends: ${misc:Depends}, ${shlibs:Depends}
Description: change chosen planet and ship FCs of a game directory to random numbers
 Every planet and every ship of a space strategy game carries an FC, a
 three-character code. zarn reads a list of codes from zarn.ini in the
 game directory and gives every planet and ship whose FC begins with one
 of them a new random FC from 100 to 999.

Package: libzarn-dev
Section: libdevel
Architecture: any
Multi-Arch: same
Depends: ${misc:Depends}
Description: library for the planet, ship and specification files of a game
 The game-file library of zarn: readers and writers for the planets and
 ships of a game directory, with their FCs, and readers for its other
 data files. This package holds the headers, the static libraries, a
 CMake package and a pkg-config file.

Package: python3-zarn
Section: python
Architecture: any
Depends: ${misc:Depends}, ${python3:Depends}, ${shlibs:Depends}
Description: Python module for the planet, ship and specification files of a game
 The module zarn gives Python 3 the game-file library of zarn: a game
 directory as zarn.Game, its planets and ships as Python objects, read
 and written back record by record, and the job of the zarn command.
CONTROL
cat >"$src/debian/rules" <<'RULES'
#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all

%:
	dh $@ --buildsystem=cmake

override_dh_auto_configure:
	dh_auto_configure -- -DZARN_INSTALL_PACKAGE_DOCS=OFF -DZARN_PYTHON=ON

override_dh_missing:
	dh_missing --fail-missing
RULES
chmod +x "$src/debian/rules"
cat >"$src/debian/zarn.install" <<'INSTALL'
usr/bin/zarn
usr/share/bash-completion/completions/zarn
usr/share/man/man1/zarn.1.gz
INSTALL
cat >"$src/debian/libzarn-dev.install" <<'INSTALL'
usr/include/zarn
usr/lib/*/cmake/zarn
usr/lib/*/libzarn_*.a
usr/lib/*/pkgconfig/zarn.pc
INSTALL
cat >"$src/debian/python3-zarn.install" <<'INSTALL'
usr/lib/python3/dist-packages/zarn.*
INSTALL
{
  cat <<'COPYRIGHT'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zarn
Source: https://example.org/zarn

Files: *
Copyright: 2026 the zarn developers
License: Expat

Files: debian/*
Copyright: 2026 Pat Packager <pat@example.org>
License: Expat

License: Expat
COPYRIGHT
  sed -n '/^Permission is hereby granted/,$p' LICENSE | sed 's/^$/./; s/^/ /'
} >"$src/debian/copyright"

# The same packaging with plain `dh $@` would take the Makefile at the top, and package an install
# into /usr/local: its install stops the build instead, and says what to write.
say "dpkg-buildpackage -us -uc -b with plain dh, which must stop"
mkdir "$tmp/plain"
cp -a "$src" "$tmp/plain/"
printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' >"$tmp/plain/zarn-$version/debian/rules"
(cd "$tmp/plain/zarn-$version" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -us -uc -b) \
  >"$tmp/plain.log" 2>&1 && fail "plain dh built packages from the Makefile at the top"
{ grep -q 'builds with dh \$@ --buildsystem=cmake' "$tmp/plain.log" && ! ls "$tmp/plain"/*.deb >/dev/null 2>&1; } ||
  { tail -n 30 "$tmp/plain.log" >&2; fail "plain dh did not stop at make install with the way to package zarn"; }
ok "plain dh \$@ stops at make install and names dh \$@ --buildsystem=cmake"

# A second copy for the build without the tests (the nocheck profile and build option).
mkdir "$tmp/nocheck"
cp -a "$src" "$tmp/nocheck/"

say "dpkg-buildpackage -us -uc -b with dh --buildsystem=cmake"
started=$SECONDS
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$tmp/build.log" 2>&1 ||
  { tail -n 60 "$tmp/build.log" >&2; fail "dpkg-buildpackage -us -uc -b"; }
{ grep -q 'dh_auto_test' "$tmp/build.log" && grep -q '100% tests passed' "$tmp/build.log"; } ||
  fail "dh_auto_test did not run the whole suite"
grep -q 'dh_missing --fail-missing' "$tmp/build.log" || fail "dh_missing --fail-missing did not run"
ok "dpkg-buildpackage built, tested and installed it, and dh_missing --fail-missing found nothing unclaimed ($((SECONDS - started)) s)"

zarn_deb="$tmp/zarn_$version-1_$arch.deb"
dev_deb="$tmp/libzarn-dev_$version-1_$arch.deb"
[[ -f "$zarn_deb" && -f "$dev_deb" ]] || fail "dpkg-buildpackage made no zarn and libzarn-dev packages: $(ls "$tmp")"
lintian_rc=0
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$tmp"/*.deb >"$tmp/lintian.out" 2>&1 ||
  lintian_rc=$?
grep -v 'running with root privileges' "$tmp/lintian.out" | sed 's/^/  /' | grep . || echo "  (no tags)"
{ [[ $lintian_rc -eq 0 ]] && ! grep -q '^[EWIPX]: ' "$tmp/lintian.out"; } ||
  fail "lintian --pedantic reports tags on the distribution's packages (above)"
ok "lintian --pedantic: no tag on $(cd "$tmp" && echo *.deb)"

files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '; }
want="usr/bin/zarn usr/share/bash-completion/completions/zarn usr/share/doc/zarn/changelog.Debian.gz usr/share/doc/zarn/copyright usr/share/man/man1/zarn.1.gz "
[[ "$(files "$zarn_deb")" == "$want" ]] || fail "the distribution's zarn holds $(files "$zarn_deb")"
dev_files="$(files "$dev_deb")"
for f in usr/include/zarn/records/planet.h "usr/lib/$multiarch/libzarn_records.a" \
  "usr/lib/$multiarch/cmake/zarn/zarnConfig.cmake" "usr/lib/$multiarch/pkgconfig/zarn.pc" \
  usr/share/doc/libzarn-dev/copyright; do
  [[ " $dev_files" == *" $f "* ]] || fail "the distribution's libzarn-dev does not hold $f"
done
python_deb="$tmp/python3-zarn_$version-1_$arch.deb"
[[ -f "$python_deb" ]] || fail "dpkg-buildpackage made no python3-zarn package: $(ls "$tmp")"
python_module="zarn$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
want="usr/lib/python3/dist-packages/$python_module usr/lib/python3/dist-packages/zarn.pyi usr/share/doc/python3-zarn/changelog.Debian.gz usr/share/doc/python3-zarn/copyright "
[[ "$(files "$python_deb")" == "$want" ]] || fail "the distribution's python3-zarn holds $(files "$python_deb")"
# dh_python3 gives the python3 range that make package writes into python3-zarn itself.
python_version="$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
python_depends="$(dpkg-deb -f "$python_deb" Depends)"
[[ ", $python_depends, " == *", python3 (<< ${python_version%.*}.$((${python_version#*.} + 1))), python3 (>= $python_version~), "* ]] ||
  fail "the distribution's python3-zarn depends on $python_depends, not on python3 $python_version alone"
packaged_copyright=$(dpkg-deb --fsys-tarfile "$zarn_deb" | tar -xO ./usr/share/doc/zarn/copyright)
grep -q 'Pat Packager' <<<"$packaged_copyright" ||
  fail "the distribution's zarn does not carry the packager's copyright file"
ok "zarn holds the command, its manual page and completion, libzarn-dev the library, python3-zarn the module (depending on $python_depends), each with the packager's copyright file"

# A distribution's zarn links the system's shared C++ runtime, as Debian's policy on convenience
# copies of libraries asks, and its Depends (from dpkg-shlibdeps) name the packages of every
# library it links: with the tests and without them alike.
check_shared_runtime() {
  local deb="$1" label="$2" depends
  rm -rf "$tmp/unpacked"
  dpkg-deb -x "$deb" "$tmp/unpacked"
  check_runtime shared "$tmp/unpacked/usr/bin/zarn" "$label"
  depends="$(check_depends_match_needed "$deb" "$tmp/unpacked/usr/bin/zarn")"
  [[ " $depends " == *" libstdc++6 "* ]] || fail "$label does not depend on libstdc++6: $depends"
  ok "$label links the shared C++ runtime and depends on $depends"
}
check_shared_runtime "$zarn_deb" "the distribution's zarn"

say "dpkg-buildpackage -us -uc -b -Pnocheck with DEB_BUILD_OPTIONS=nocheck"
started=$SECONDS
(cd "$tmp/nocheck/zarn-$version" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -us -uc -b -Pnocheck) \
  >"$tmp/nocheck.log" 2>&1 || { tail -n 60 "$tmp/nocheck.log" >&2; fail "dpkg-buildpackage -Pnocheck"; }
! grep -q 'tests passed' "$tmp/nocheck.log" || fail "the nocheck build ran the tests"
nocheck_deb="$tmp/nocheck/zarn_$version-1_$arch.deb"
[[ -f "$nocheck_deb" ]] || fail "the nocheck build made no zarn package: $(ls "$tmp/nocheck")"
say "built without the tests in $((SECONDS - started)) s"
check_shared_runtime "$nocheck_deb" "the distribution's zarn built with nocheck"

finish
