#!/usr/bin/env bash
# Checks the Windows package that `make package-windows` makes, after ci/windows.sh:
#   - zarn-VERSION-win64.zip holds exactly zarn.exe, README.txt, LICENSE.txt and zarn.txt, in one
#     folder of its name;
#   - zarn.exe is a 64-bit Windows program;
#   - every text ends each of its lines, the last included, in CR LF, and has no other CR;
#   - README.txt is written for Windows users: it says how to run zarn in a Command Prompt and
#     names the code list, the log and the exit statuses, and mentions neither apt-get nor make;
#   - LICENSE.txt is LICENSE, zarn.txt is the manual page as plain text.
# Usage: ci/check_windows_zip.sh [BUILD]   (BUILD defaults to build, as in the Makefile)
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The build folder, relative to the top of the checkout unless absolute.
build="$(realpath -m "${1:-build}")"

# shellcheck source=ci/common.sh
source "$root/ci/common.sh" windows-zip
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-windows-zip.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
passed=0
ok() {
  passed=$((passed + 1))
  say "$*"
}

version="$(sed -n 's/^project(zarn VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[[ -n "$version" ]] || fail "no project version in CMakeLists.txt"
zip="$build/zarn-$version-win64.zip"
top="zarn-$version-win64"

rm -f "$zip"
make -C "$root" package-windows BUILD="$build" >"$tmp/make.log" 2>&1 || {
  cat "$tmp/make.log" >&2
  fail "make package-windows"
}
[[ -f "$zip" ]] || fail "make package-windows did not make $(basename "$zip")"

# CMake reads zip files as well as tar files.
listing="$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')"
[[ "$listing" == "$top/LICENSE.txt $top/README.txt $top/zarn.exe $top/zarn.txt " ]] ||
  fail "$(basename "$zip") holds $listing"
ok "$(basename "$zip") holds $top/ with zarn.exe, README.txt, LICENSE.txt and zarn.txt"

(cd "$tmp" && cmake -E tar xf "$zip")
files="$tmp/$top"
# An MZ header whose PE header, at the offset in bytes 60 to 63, names the machine x86-64 (0x8664).
pe_offset="$(od -An -tu4 -j60 -N4 "$files/zarn.exe" | tr -d ' ')"
[[ "$(head -c 2 "$files/zarn.exe")" == MZ &&
  "$(od -An -tx1 -j"$pe_offset" -N6 "$files/zarn.exe" | tr -d ' ')" == 504500006486 ]] ||
  fail "zarn.exe is not a 64-bit Windows program"
ok "zarn.exe is a 64-bit Windows program"

for text in README.txt LICENSE.txt zarn.txt; do
  [[ -s "$files/$text" ]] || fail "$text is empty"
  # As many CRs as LFs, each line (the last too) ending in CR LF: so no CR stands alone.
  lf="$(tr -cd '\n' <"$files/$text" | wc -c)"
  crlf="$(LC_ALL=C grep -c $'\r$' "$files/$text" || true)"
  cr="$(tr -cd '\r' <"$files/$text" | wc -c)"
  [[ "$lf" -gt 0 && "$crlf" -eq "$lf" && "$cr" -eq "$lf" && "$(tail -c 2 "$files/$text" | od -An -tx1 | tr -d ' ')" == 0d0a ]] ||
    fail "$text: $lf lines, $crlf of them ending in CR LF, $cr CRs in all: not CR LF throughout"
done
ok "README.txt, LICENSE.txt and zarn.txt end every line in CR LF"

readme="$files/README.txt"
if grep -niw -e 'apt-get' -e 'make' "$readme"; then
  fail "README.txt mentions apt-get or make (above), which a Windows user has no use for"
fi
for phrase in 'Command Prompt' 'zarn.exe' 'zarn.ini' 'zarn.log' 'ERRORLEVEL' '99'; do
  grep -q "$phrase" "$readme" || fail "README.txt does not mention $phrase"
done
cmp -s <(tr -d '\r' <"$readme") "$root/doc/README-windows.txt" || fail "README.txt is not doc/README-windows.txt"
ok "README.txt: how to run zarn in a Command Prompt, code list, log and exit statuses; neither apt-get nor make"

cmp -s <(tr -d '\r' <"$files/LICENSE.txt") "$root/LICENSE" || fail "LICENSE.txt is not LICENSE"
grep -q '^NAME' "$files/zarn.txt" && grep -q 'zarn.ini' "$files/zarn.txt" || fail "zarn.txt is not the manual page"
! LC_ALL=C grep -q $'[\x08\x1b]' "$files/zarn.txt" || fail "zarn.txt holds overstrikes or escape sequences"
ok "LICENSE.txt is LICENSE; zarn.txt is the manual page as plain text"

echo "windows-zip: $passed passed, 0 failed"
