#!/usr/bin/env bash
# Checks the Windows package that `make package-windows` makes, after ci/windows.sh:
#   - zarn-VERSION-win64.zip holds exactly zarn.exe, README.txt, LICENSE.txt and zarn.txt, in one
#     folder of its name;
#   - zarn.exe is a 64-bit Windows console program, with a version resource (product zarn, the
#     project's version, the copyright line of LICENSE) and a manifest (asInvoker, long-path
#     aware, no window controls);
#   - every text ends each of its lines, the last included, in CR LF, and has no other CR;
#   - README.txt is written for Windows users: it says how to run zarn in a Command Prompt and
#     names the code list, the log and the exit statuses; it and zarn.txt show how PowerShell runs
#     it (.\zarn.exe) and where it keeps the status ($LASTEXITCODE);
#   - LICENSE.txt is LICENSE, zarn.txt is the Windows manual, doc/zarn-windows.txt: it tells how to
#     write zarn.ini with Notepad and PowerShell and shows %ERRORLEVEL%; it and README.txt name
#     every error message of the program;
#   - no text speaks of Linux tools: flock, /dev/, cp -a, pkg-config, apt-get or make.
# Usage: ci/check_windows_zip.sh [BUILD]   (BUILD defaults to build, as in the Makefile)
set -Eeuo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The build folder, relative to the top of the checkout unless absolute.
build="$(realpath -m "${1:-build}")"

# shellcheck source=ci/common.sh
source "$root/ci/common.sh" windows-zip
report_failures
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-windows-zip.XXXXXX")"
remove_on_exit "$tmp"

version="$(project_version)"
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
headers="$(x86_64-w64-mingw32-objdump -p "$files/zarn.exe")" || fail "objdump cannot read zarn.exe"
grep -q '^Subsystem.*(Windows CUI)' <<<"$headers" || fail "zarn.exe is not a console program"
ok "zarn.exe is a 64-bit Windows console program"

# The resource compiler turns the program's resources back into a script, one line per value.
x86_64-w64-mingw32-windres -i "$files/zarn.exe" -O rc -o "$tmp/resources.rc" ||
  fail "windres cannot read the resources of zarn.exe"
resources="$tmp/resources.rc"
copyright="$(grep -m1 '^Copyright ' "$root/LICENSE")"
[[ -n "$copyright" ]] || fail "LICENSE has no copyright line"
major="${version%%.*}"
minor="${version#*.}"
minor="${minor%%.*}"
for line in " FILEVERSION $major, $minor, 0, 0" " PRODUCTVERSION $major, $minor, 0, 0" \
  "      VALUE \"ProductName\", \"zarn\"" "      VALUE \"FileVersion\", \"$version\"" \
  "      VALUE \"ProductVersion\", \"$version\"" "      VALUE \"OriginalFilename\", \"zarn.exe\"" \
  "      VALUE \"LegalCopyright\", \"$copyright\""; do
  grep -qxF "$line" "$resources" || fail "the version resource of zarn.exe lacks the line: $line"
done
ok "zarn.exe has a version resource: zarn $version, $copyright"

# The manifest that Windows reads at the start is resource 1 of type 24 (RT_MANIFEST); windres
# writes it as quoted lines, each double quote doubled.
manifest="$(sed -n '/^1 24 /,/^END$/p' "$resources")"
[[ -n "$manifest" ]] || fail "zarn.exe has no manifest"
for fragment in 'level=""asInvoker""' 'uiAccess=""false""' \
  '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' \
  "name=\"\"zarn\"\" version=\"\"$major.$minor.0.0\"\""; do
  grep -qF -- "$fragment" <<<"$manifest" || fail "the manifest of zarn.exe lacks $fragment"
done
! grep -q 'Common-Controls' <<<"$manifest" || fail "the manifest of zarn.exe asks for window controls"
ok "zarn.exe has a manifest: asInvoker, long-path aware, console only"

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

for text in README.txt LICENSE.txt zarn.txt; do
  if grep -niw -e 'flock' -e '/dev/' -e 'cp -a' -e 'pkg-config' -e 'apt-get' -e 'make' \
    "$files/$text"; then
    fail "$text speaks (above) of Linux tools, which a Windows user has no use for"
  fi
done
ok "no text mentions flock, /dev/, cp -a, pkg-config, apt-get or make"

readme="$files/README.txt"
for phrase in 'Command Prompt' 'zarn.exe' 'zarn.ini' 'zarn.log' 'ERRORLEVEL' '99'; do
  grep -q "$phrase" "$readme" || fail "README.txt does not mention $phrase"
done
# PowerShell runs a program of the current folder only as .\zarn.exe, and keeps its status in
# $LASTEXITCODE: both texts show a line that runs it so, and name the variable.
for text in README.txt zarn.txt; do
  grep -qE '^ *\.\\zarn\.exe ' "$files/$text" || fail "$text shows no line that runs .\zarn.exe, as PowerShell needs"
  grep -qF "\$LASTEXITCODE" "$files/$text" || fail "$text does not say that PowerShell keeps the status in \$LASTEXITCODE"
done
cmp -s <(tr -d '\r' <"$readme") "$root/doc/README-windows.txt" || fail "README.txt is not doc/README-windows.txt"
ok "README.txt: how to run zarn in a Command Prompt and in PowerShell (.\\zarn.exe, \$LASTEXITCODE, in zarn.txt too), code list, log and exit statuses"

cmp -s <(tr -d '\r' <"$files/LICENSE.txt") "$root/LICENSE" || fail "LICENSE.txt is not LICENSE"
manual="$files/zarn.txt"
cmp -s <(tr -d '\r' <"$manual") "$root/doc/zarn-windows.txt" || fail "zarn.txt is not doc/zarn-windows.txt"
for phrase in '^NAME' 'zarn.ini' '%ERRORLEVEL%' 'Notepad' 'PowerShell' 'UTF-16' 'UTF-8' 'ANSI'; do
  grep -q "$phrase" "$manual" || fail "zarn.txt does not mention $phrase"
done
ok "LICENSE.txt is LICENSE; zarn.txt is the Windows manual"

# Every error text of the program, up to its first argument or line end, as the sources hold it.
errors="$(grep -rhoE '"Error: ([^"\\]|\\.)*"' app zarn --include='*.cpp' --exclude='*_test.cpp' |
  sed -e 's/^"//' -e 's/"$//' -e 's/\\"/"/g' -e 's/%.*//' -e 's/\\r.*//' | LC_ALL=C sort -u)"
[[ "$(wc -l <<<"$errors")" -ge 8 ]] || fail "found only these error texts in the sources: $errors"
while IFS= read -r error; do
  for text in README.txt zarn.txt; do
    grep -qF -- "$error" "$files/$text" || fail "$text does not explain the message $error"
  done
done <<<"$errors"
ok "README.txt and zarn.txt explain all $(wc -l <<<"$errors") error messages"

finish
