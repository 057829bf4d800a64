#!/usr/bin/env bash
# make install: tools/install.sh BUILD [PREFIX]   (DESTDIR from the environment)
# Installs what BUILD holds, stripped, under PREFIX (without one, under the prefix BUILD was
# configured for), and keeps beside the install manifest that cmake --install writes into BUILD
# what make uninstall needs: install_destdir.txt, the DESTDIR, and install_directories.txt, the
# directories below the prefix that the install made, so that uninstall removes those (when they
# are empty again) and no directory that was there before.
#
# Nothing is installed unless those three files can be written: cmake --install writes the
# manifest only after it has installed everything. A rehearsal into an empty folder first tells
# which files go where, and so which directories are still missing, and stops before anything is
# installed when the install would fail (an install into /usr from a build for /usr/local, say).
# As root, the three files are given the owner of BUILD, whose next make then works.
set -euo pipefail
build="$1"
prefix="${2:-}"
destdir="${DESTDIR:-}"

for file in install_manifest.txt install_destdir.txt install_directories.txt; do
  if [[ ! -w "$build" || (-e "$build/$file" && ! -w "$build/$file") ]]; then
    echo "make install: $build/$file cannot be written, so a later make uninstall would not know what to remove; nothing was installed. Install as the owner of $build (or as root), or from a build of your own." >&2
    exit 1
  fi
done

prefix_option=()
if [[ -n "$prefix" ]]; then
  prefix_option=(--prefix "$prefix")
else
  prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
fi
# The prefix as the manifest names it, without its trailing slashes (the root becomes empty).
while [[ "$prefix" == */ ]]; do
  prefix="${prefix%/}"
done
# As root, what is written into the build belongs to the build's owner.
give_back() {
  if [[ "$(id -u)" -eq 0 ]]; then
    local file
    for file in install_manifest.txt install_destdir.txt install_directories.txt; do
      if [[ -e "$build/$file" ]]; then chown --reference="$build" "$build/$file"; fi
    done
  fi
}

rehearsal="$(mktemp -d "${TMPDIR:-/tmp}/zarn-install.XXXXXX")"
trap 'rm -rf "$rehearsal"' EXIT
if ! DESTDIR="$rehearsal/root" cmake --install "$build" "${prefix_option[@]}" >"$rehearsal/log" 2>&1; then
  give_back
  cat "$rehearsal/log" >&2
  exit 1
fi
give_back

# Every directory between the prefix and an installed file that is not there yet, the deepest
# first.
directories="$rehearsal/directories"
: >"$directories"
# (The manifest's last line has no line end.)
while IFS= read -r file || [[ -n "$file" ]]; do
  directory="${file%/*}"
  while [[ "$directory" == "$prefix"/* && ! -e "$destdir$directory" ]]; do
    printf '%s\n' "$directory" >>"$directories"
    directory="${directory%/*}"
  done
done <"$build/install_manifest.txt"
LC_ALL=C sort -u -r "$directories" -o "$directories"

status=0
DESTDIR="$destdir" cmake --install "$build" "${prefix_option[@]}" --strip || status=$?
printf '%s\n' "$destdir" >"$build/install_destdir.txt"
cp "$directories" "$build/install_directories.txt"
give_back
exit "$status"
