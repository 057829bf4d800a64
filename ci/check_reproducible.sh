#!/usr/bin/env bash
# Checks that every package is the same, byte for byte, whoever makes it, wherever and whenever:
# two clones of the commit checked out, at different paths, each run
#   make package package-windows dist
# once: the first as root, with umask 022, TZ=UTC, LC_ALL=C and 8 jobs, into its own build/; the
# second as nobody (root clones it and hands it over), with umask 077 (its clone checked out under
# it too), a time zone 5 h 30 min east of UTC, LC_ALL=C.UTF-8, 3 jobs, (with faketime) a wall clock
# 400 days ahead and a build folder outside its tree; SOURCE_DATE_EPOCH is unset for both. Every
# package they make (the two .deb files, the .tar.gz, the .zip, the source archive, and any added
# later) must be identical, and
#   - each package file is rw-r--r--; the entries of the .tar.gz are owned by 0:0 without names,
#     those of the .deb files and of the source archive by 0:0, and the .zip has no uid/gid fields;
#   - no package holds the path of a clone or build folder;
#   - their files carry the time of the commit, and no entry is group or world writable;
#   - unpacked from the source archive, outside git, make package and make package-windows make
#     the same packages, the commit's time coming from cmake/commit-time.txt; without it (and
#     with a SOURCE_DATE_EPOCH that is no number) they stop at once with a message;
#   - root, in the checkout of nobody, takes the commit's time from git all the same and makes the
#     same source archive.
# The first clone lies under a path with a space, a quote and a dollar, where it also runs make
# demo, make test, make install and make uninstall: every file lands in its build folders
# (build/, build-package/, build-package-tgz/, build-win/) or under the install's prefix, nothing
# beside them; and a checkout under a path with a "#", which CMake cannot build in, is refused at
# once.
# Usage: ci/check_reproducible.sh   (WERROR as in ci/common.sh; installs faketime when missing)
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=ci/common.sh
source "$root/ci/common.sh" reproducible
report_failures
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-reproducible.XXXXXX")"
remove_on_exit "$tmp"

version="$(project_version)"
arch="$(dpkg --print-architecture)"
commit="$(git rev-parse HEAD)"
commit_time="$(git log -1 --format=%ct HEAD)"
packages=("zarn_${version}_$arch.deb" "libzarn-dev_${version}_$arch.deb" "zarn-$version-Linux.tar.gz"
  "zarn-$version-win64.zip" "zarn-$version.tar.gz")

command -v faketime >/dev/null || apt_install faketime
clock=()
if faketime -f +400d true 2>/dev/null; then
  clock=(faketime -f +400d)
else
  say "faketime does not run here: the second build differs in its clock only by running later"
fi

# build_packages DIR MASK USER BUILD [VAR=VALUE... [PROGRAM ARGUMENT...]]: clones the commit into
# DIR under the umask MASK (as root, then hands the clone to USER: git refuses a repository that
# another user owns) and there, as USER and under MASK, makes MAKE_GOALS (if any) and every
# package into BUILD (relative to DIR unless absolute), with the rest of the command line in
# front of make: the environment, and a program such as faketime.
build_packages() {
  local dir="$1" mask="$2" user="$3" build="$4" log as=()
  shift 4
  log="$tmp/$(basename "$dir").log"
  (umask 022 && mkdir -p "$(dirname "$dir")")
  (
    umask "$mask"
    git clone -q --no-checkout "$root" "$dir"
    git -C "$dir" -c advice.detachedHead=false checkout -q "$commit"
  ) >"$log" 2>&1 || { cat "$log" >&2; fail "could not clone the commit into $dir"; }
  if [[ "$user" != root ]]; then
    chown -R "$user" "$dir"
    as=(runuser -u "$user" -- env HOME="$dir")
  fi
  # shellcheck disable=SC2016,SC2086  # the umask is the inner shell's; MAKE_GOALS holds several goals
  (cd "$dir" && "${as[@]}" env -u SOURCE_DATE_EPOCH "$@" bash -c 'umask "$1" && shift && exec make "$@"' \
    make-under-umask "$mask" ${MAKE_GOALS:-} package package-windows dist BUILD="$build") >>"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    fail "the packages could not be made in $dir (as $user, umask $mask, BUILD=$build, $*)"
  }
}

# The first clone lies under a path with a space, a quote and a dollar (nothing else is under
# $odd), is made by root with umask 022 and makes its packages into its own build/. The second is
# made by nobody with umask 077, into a build folder outside its tree.
odd="$tmp/any path"
one="$odd/it's \$HOME/one"
two="$tmp/a/much/longer/path/to/two"
out_one="$one/build"
out_two="$tmp/elsewhere/two-build"
second_user=root
if id nobody >/dev/null 2>&1 && [[ "$(id -u)" -eq 0 ]]; then
  second_user=nobody
  # nobody reaches the second clone and writes beside its build folder.
  chmod 711 "$tmp"
  mkdir -m 755 "$tmp/elsewhere"
  chown nobody "$tmp/elsewhere"
else
  say "not root, or no user nobody: both clones are made by $(id -un)"
  mkdir "$tmp/elsewhere"
fi
started=$SECONDS
say "making every package in two clones: $one, and $two as $second_user into $out_two"
MAKE_GOALS="demo test" build_packages "$one" 022 root build TZ=UTC0 LC_ALL=C LANG=C JOBS=8
build_packages "$two" 077 "$second_user" "$out_two" TZ=IST-5:30 LC_ALL=C.UTF-8 LANG=C.UTF-8 JOBS=3 \
  "${clock[@]}"
say "both made in $((SECONDS - started)) s"

grep -q '^100% tests passed' "$tmp/one.log" || fail "make test under $one did not pass the whole suite"
{ grep -q '^== zarn build/demo-game ==' "$tmp/one.log" && grep -q '^(exit status 0)$' "$tmp/one.log"; } ||
  fail "make demo under $one did not run zarn on the sample game"
# What make made in the clone: its four build folders, and no other file that git does not track.
made="$(git -C "$one" status --porcelain --ignored | LC_ALL=C sort | tr '\n' ' ')"
[[ "$made" == '!! build-package-tgz/ !! build-package/ !! build-win/ !! build/ ' ]] ||
  fail "under $one, make left beside its build folders: $made"

say "installing and uninstalling under a prefix with a space and a quote"
prefix="$odd/the prefix's own"
# The manifest is counted between the two, as make uninstall removes it; its last line has no
# line end, which wc -l would not count.
(cd "$one" && make install PREFIX="$prefix") >"$tmp/one-install.log" 2>&1 ||
  { tail -n 20 "$tmp/one-install.log" >&2; fail "make install under $one"; }
installed="$(grep -c '' "$one/build/install_manifest.txt")"
[[ "$installed" -gt 20 ]] || fail "make install listed only $installed files in its manifest"
(cd "$one" && make uninstall) >>"$tmp/one-install.log" 2>&1 ||
  { tail -n 20 "$tmp/one-install.log" >&2; fail "make uninstall under $one"; }
grep -q "Removed $installed of the $installed installed files" "$tmp/one-install.log" ||
  fail "make uninstall did not remove the $installed files that make install put under $prefix"
[[ -z "$(find "$prefix" ! -type d)" ]] || fail "make uninstall left files under $prefix"
# Nothing landed beside the clone and the prefix: the bug this guards against split such a path at
# its space and wrote to "$tmp/any".
beside="$(cd "$odd" && find . -mindepth 1 \( -path "./it's \$HOME/one" -o -path "./the prefix's own" \) -prune -o -print |
  LC_ALL=C sort | tr '\n' ' ')"
[[ "$beside" == "./it's \$HOME " && "$(cd "$tmp" && echo any*)" == "any path" ]] ||
  fail "files landed beside the clone under $odd: $beside, and in $tmp: $(cd "$tmp" && echo any*)"
ok "under $one make demo, test, package, package-windows, dist, install and uninstall work, and every file lands in build/, build-package/, build-package-tgz/, build-win/ or the prefix"

# CMake's Makefiles cannot take a "#" in a path: every target that builds stops before it writes.
hash_tree="$tmp/hash #1/zarn"
mkdir -p "$hash_tree"
git -C "$one" ls-files -z | (cd "$one" && tar --null -T - -cf -) | tar -xf - -C "$hash_tree"
for goal in all test demo package package-windows; do
  rc=0
  make -C "$hash_tree" "$goal" >"$tmp/hash.log" 2>&1 || rc=$?
  { [[ $rc -ne 0 ]] && grep -qF "CMake cannot build the checkout $(cd "$hash_tree" && pwd -P)" "$tmp/hash.log"; } ||
    { cat "$tmp/hash.log" >&2; fail "make $goal under a path with a '#' did not stop at once, naming the path"; }
done
[[ -z "$(cd "$hash_tree" && find . -maxdepth 1 -name 'build*')" ]] ||
  fail "make under a path with a '#' wrote build folders"
ok "under a path with a '#', make, test, demo, package and package-windows stop at once, naming the path"

# What each kind of package holds, in a form diff can show.
listing() {
  case "$1" in
    *.deb) dpkg-deb -I "$1" && dpkg-deb -c "$1" ;;
    *.zip) zipinfo -v "$1" | grep -v '^Archive:' ;;
    *) tar -tvzf "$1" ;;
  esac
}
# The packages in the output folder $1, one a line: every .deb, .tar.gz and .zip there, so that
# one added later is compared too.
made_packages() {
  (cd "$1" && find . -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) -printf '%f\n' |
    LC_ALL=C sort)
}
made="$(made_packages "$out_one")"
for package in "${packages[@]}"; do
  grep -qxF "$package" <<<"$made" || fail "$package was not made in $out_one"
done
[[ "$made" == "$(made_packages "$out_two")" ]] ||
  fail "the two clones made different packages: ${made//$'\n'/ } against $(made_packages "$out_two" | tr '\n' ' ')"
differ=0
while IFS= read -r package; do
  if ! cmp -s "$out_one/$package" "$out_two/$package"; then
    echo "reproducible: $package differs between the two builds:" >&2
    diff <(listing "$out_one/$package" 2>&1) <(listing "$out_two/$package" 2>&1) >&2 || true
    differ=1
  fi
done <<<"$made"
[[ $differ -eq 0 ]] || fail "the packages above differ"
ok "both clones made the same ${made//$'\n'/ }"

# Whoever makes them: each package file is rw-r--r-- (the second was made under umask 077); the
# entries of the .tar.gz, of the .deb files and of the source archive are owned by 0 and group 0,
# those of the .tar.gz without names; the .zip has no uid/gid fields.
while IFS= read -r package; do
  for dir in "$out_one" "$out_two"; do
    [[ "$(stat -c %a "$dir/$package")" == 644 ]] ||
      fail "$dir/$package is $(stat -c %A "$dir/$package"), not rw-r--r--"
  done
  file="$out_two/$package"
  case "$package" in
    *.deb) owners="$(dpkg-deb --fsys-tarfile "$file" | tar -tv --numeric-owner | awk '{ print $2 }' | sort -u)" ;;
    *.zip)
      ! zipinfo -v "$file" | grep -E 'subfield with ID 0x(7875|7855|5855)' >&2 ||
        fail "$package has uid/gid fields (above)"
      owners="0/0"
      ;;
    "zarn-$version.tar.gz") owners="$(tar -tvzf "$file" --numeric-owner | awk '{ print $2 }' | sort -u)" ;;
    *) owners="$(tar -tvzf "$file" | awk '{ print $2 }' | sort -u)" ;;
  esac
  [[ "$owners" == 0/0 ]] || fail "the entries of $package are owned by ${owners//$'\n'/ }, not by 0/0 alone"
done <<<"$made"
ok "every package is rw-r--r--, its entries owned by 0/0 (the .tar.gz's without names), the .zip without uid/gid fields"

# Nor do the packages hold the path of either clone or build folder: the build ID of zarn would
# differ with it, and the file names of the debugging information.
contents="$tmp/contents"
mkdir "$contents"
for package in "zarn_${version}_$arch.deb" "libzarn-dev_${version}_$arch.deb"; do
  dpkg-deb -x "$out_two/$package" "$contents"
done
tar -xzf "$out_two/zarn-$version-Linux.tar.gz" -C "$contents"
(cd "$contents" && cmake -E tar xf "$out_two/zarn-$version-win64.zip")
! grep -r -l -a -F -e "$one" -e "$two" -e "$out_two" -e "$tmp" "$contents" >&2 ||
  fail "the packages hold the path of a clone or build folder (in the files above)"
ok "no package holds the path of a clone or of a build folder"

# The entries of each archive: the time (seconds since the epoch) and the mode of each.
entries() {
  case "$1" in
    *.deb) dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time --utc ;;
    *.zip) zipinfo -T -l "$1" | sed -n 's/^\([-d][-rwx]\{9\}\) .* \([0-9]\{8\}\.[0-9]\{6\}\) .*/\1 \2/p' ;;
    *) tar -tvzf "$1" --full-time --utc ;;
  esac
}
for package in "${packages[@]}"; do
  file="$out_one/$package"
  entries "$file" >"$tmp/entries"
  [[ -s "$tmp/entries" ]] || fail "$package: no entries listed"
  ! awk '{ print $1 }' "$tmp/entries" | grep -v -x -e '-rw-r--r--' -e '-rwxr-xr-x' -e 'drwxr-xr-x' >&2 ||
    fail "$package holds entries with other modes than rw-r--r--, rwxr-xr-x and rwxr-xr-x for directories (above)"
  # A zip entry has a DOS time alone, of whole even seconds: zip takes the one at or after.
  case "$package" in
    *.zip) want="$(TZ=UTC0 date -d "@$(((commit_time + 1) / 2 * 2))" +%Y%m%d.%H%M%S)" ;;
    *) want="$(TZ=UTC0 date -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')" ;;
  esac
  ! grep -v -F "$want" "$tmp/entries" >&2 || fail "$package holds entries whose time is not the commit's, $want (above)"
done
ok "every entry of every package carries the commit's time, $(TZ=UTC0 date -d "@$commit_time" '+%F %T') UTC (the .zip's to the even second), and the modes of umask 022"

say "making the packages from the source archive, outside git"
mkdir "$tmp/unpacked"
tar -xzf "$out_one/zarn-$version.tar.gz" -C "$tmp/unpacked"
unpacked="$tmp/unpacked/zarn-$version"
[[ "$(sed -n '/^[0-9][0-9]*$/p' "$unpacked/cmake/commit-time.txt")" == "$commit_time" ]] ||
  fail "cmake/commit-time.txt of the source archive does not hold the commit's time, $commit_time"
(cd "$unpacked" && env -u SOURCE_DATE_EPOCH make package package-windows BUILD=build) >"$tmp/unpacked.log" 2>&1 ||
  { tail -n 40 "$tmp/unpacked.log" >&2; fail "make package package-windows in the unpacked source archive"; }
for package in "${packages[@]}"; do
  [[ "$package" == "zarn-$version.tar.gz" ]] && continue
  cmp -s "$unpacked/build/$package" "$out_one/$package" ||
    fail "$package made from the source archive differs from the one made from its commit"
done
ok "outside git, the source archive makes the same .deb files, .tar.gz and .zip as its commit"

# Where no time can be found, or SOURCE_DATE_EPOCH is no number, the package targets stop at once.
mkdir "$tmp/no-time"
tar -xzf "$out_one/zarn-$version.tar.gz" -C "$tmp/no-time"
no_time="$tmp/no-time/zarn-$version"
cp "$root/cmake/commit-time.txt" "$no_time/cmake/commit-time.txt"
for case in "package:set SOURCE_DATE_EPOCH" "package-windows:set SOURCE_DATE_EPOCH" \
  "package SOURCE_DATE_EPOCH=soon:not a number"; do
  rc=0
  # shellcheck disable=SC2086  # the goal and its setting
  (cd "$no_time" && env -u SOURCE_DATE_EPOCH make ${case%%:*}) >"$tmp/no-time.log" 2>&1 || rc=$?
  { [[ $rc -ne 0 ]] && grep -qF "${case#*:}" "$tmp/no-time.log"; } ||
    { cat "$tmp/no-time.log" >&2; fail "make ${case%%:*} without a time did not stop with a message"; }
done
[[ -z "$(cd "$no_time" && find . -maxdepth 1 -name 'build*')" ]] || fail "make package without a time built something"
ok "without a commit time, make package and make package-windows stop at once and ask for SOURCE_DATE_EPOCH"

# Root in the checkout of another user, which git refuses unless told to trust it, still takes the
# commit's time, and makes the same source archive.
if [[ "$second_user" != root ]]; then
  times="$(env -u SOURCE_DATE_EPOCH make -C "$two" -n package BUILD="$tmp/root-build" |
    grep -o 'SOURCE_DATE_EPOCH=[0-9]*' | sort -u)"
  [[ "$times" == "SOURCE_DATE_EPOCH=$commit_time" ]] ||
    fail "root in the checkout of $second_user would make the packages with '${times//$'\n'/ }', not the commit's time $commit_time"
  make -C "$two" dist BUILD="$tmp/root-dist" >"$tmp/root-dist.log" 2>&1 ||
    { cat "$tmp/root-dist.log" >&2; fail "make dist as root in the checkout of $second_user"; }
  cmp -s "$tmp/root-dist/zarn-$version.tar.gz" "$out_two/zarn-$version.tar.gz" ||
    fail "make dist as root in the checkout of $second_user made another source archive"
  ok "root in the checkout of $second_user takes the commit's time from git and makes the same source archive"
fi

finish
