#!/usr/bin/env bash
# Checks the headers that the library installs, as a program that includes them meets them, with
# g++ and with clang++:
#   - one translation unit that includes every one of them compiles without a single warning
#     under -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wnon-virtual-dtor (-Werror);
#   - a call that drops the result of a function whose failure only that result tells (the
#     writers, the update's Open, WriteAt, UndoLastWrite, Finish and Close, the lock's TryTake) is
#     warned about, and so is a format that does not fit its values in XString::Format;
#   - outside the compiler attributes' own header no header spells a compiler's own attribute,
#     and there the printf attribute is GCC's and clang's only: without their macros it expands
#     to nothing, so that any other compiler reads the headers too.
# The installed headers are zarn/*/*.h of the sources without the *_test.h ones; internal/ is not
# installed (ci/check_consumers.sh compares that rule with a real install).
# Usage: installed_headers_test.sh SOURCE_DIR [FLAG...]   (the flags go to every compile: -m32
# for a 32-bit build). A compiler that is missing is left out, and the test then ends with
# status 77 (skipped) after checking with the other.
# The conditions handed to check are quoted, to be evaluated there.
# shellcheck disable=SC2016,SC2034
set -euo pipefail
root="$1"
shift
extra_flags=("$@")
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-installed-headers.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failed=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}

cd "$root"
headers=()
for header in zarn/*/*.h; do
  [[ "$header" == *_test.h ]] || headers+=("$header")
done
[[ ${#headers[@]} -gt 0 ]] || { echo "FAILED: no headers under $root/zarn"; exit 1; }
printf '#include "%s"\n' "${headers[@]}" >"$tmp/every_header.cpp"

strict=(-std=c++17 -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Wnon-virtual-dtor)

# Each line that ends in "// dropped" or "// bad format" must draw its warning, and no other line
# any warning.
cat >"$tmp/misuse.cpp" <<'EOF'
#include <cstdio>

#include "zarn/gamefiles/field_codec.h"
#include "zarn/gamefiles/game_directory.h"
#include "zarn/gamefiles/game_file_update.h"
#include "zarn/records/planet.h"
#include "zarn/records/ship.h"
#include "zarn/records/static_data.h"
#include "zarn/strings/xstring.h"

void Misuse(FILE *stream, zarn::GameFileUpdate &update, zarn::GameLock &lock,
            const zarn::Planet &planet, const zarn::Ship &ship, zarn::XString &text) {
  zarn::WriteLong(stream, 1);  // dropped
  zarn::WriteDWord(stream, 1u);  // dropped
  zarn::WriteShort(stream, 1);  // dropped
  zarn::WriteWord(stream, 1u);  // dropped
  zarn::WriteChar(stream, 1);  // dropped
  zarn::WriteByte(stream, 1u);  // dropped
  zarn::WriteText(stream, 3, "ABC");  // dropped
  zarn::WriteShiftedText(stream, 3, "ABC");  // dropped
  zarn::WritePlanet(1, planet);  // dropped
  zarn::WritePlanet(update, 1, planet);  // dropped
  zarn::WriteShip(1, ship);  // dropped
  zarn::WriteShip(update, 1, ship);  // dropped
  zarn::WritePlanetCoords(1, zarn::PlanetCoords());  // dropped
  zarn::WritePlanetName(1, text);  // dropped
  zarn::FlushStreamToDevice(stream);  // dropped
  zarn::CutStreamFile(stream, 0);  // dropped
  update.Open();  // dropped
  update.WriteAt(0, "A", 1);  // dropped
  update.UndoLastWrite();  // dropped
  update.Finish();  // dropped
  update.Close();  // dropped
  lock.TryTake("zarn.log");  // dropped
  text.Format("%d", "not a number");  // bad format
  text.Format("%s", 1);  // bad format
  text.Format("%d %s", 1, "fitting");
  static_cast<void>(update.Close());
}
EOF
expected_lines() {
  grep -n -- "// $1\$" "$tmp/misuse.cpp" | cut -d: -f1 | tr '\n' ' '
}
dropped="$(expected_lines dropped)"
bad_format="$(expected_lines 'bad format')"
# The lines of misuse.cpp that draw a warning of the option $2 (any warning when $2 is empty),
# from the compiler output $1.
warned_lines() {
  LC_ALL=C sed -n "s|^[^:]*misuse\\.cpp:\\([0-9]*\\):[0-9]*: warning: .*\\[-W$2[]=,].*|\\1|p" "$1" |
    sort -n -u | tr '\n' ' '
}

compilers=0
for compiler in g++ clang++; do
  if ! command -v "$compiler" >/dev/null; then
    echo "skipped: no $compiler here"
    continue
  fi
  compilers=$((compilers + 1))
  check "$compiler: every installed header compiles in one unit without a warning" \
    '"$compiler" "${strict[@]}" "${extra_flags[@]}" -Werror -fsyntax-only -I "$root" \
       "$tmp/every_header.cpp"'
  "$compiler" "${strict[@]}" "${extra_flags[@]}" -fsyntax-only -I "$root" "$tmp/misuse.cpp" \
    >"$tmp/misuse.$compiler.log" 2>&1 || true
  check "$compiler: every dropped result is warned about ($dropped)" \
    '[[ "$(warned_lines "$tmp/misuse.$compiler.log" unused-result)" == "$dropped" ]]'
  check "$compiler: every format that does not fit its values is warned about ($bad_format)" \
    '[[ "$(warned_lines "$tmp/misuse.$compiler.log" format)" == "$bad_format" ]]'
  check "$compiler: no other line draws a warning" \
    '[[ "$(warned_lines "$tmp/misuse.$compiler.log" "[^]]*")" == "$dropped$bad_format" ]]'
  if [[ $failed -ne 0 ]]; then
    cat "$tmp/misuse.$compiler.log"
  fi
done
[[ $compilers -gt 0 ]] || { echo "FAILED: neither g++ nor clang++ is here"; exit 1; }

# Whatever compiler reads a header meets no attribute of GCC's own outside attributes.h.
bare="$(grep -n '__attribute__\|__declspec' "${headers[@]}" | grep -v '^zarn/strings/attributes\.h:' || true)"
check "no installed header but zarn/strings/attributes.h spells a compiler attribute" \
  '[[ -z "$bare" ]] || { echo "$bare"; false; }'

# -undef takes away every macro that names the compiler (__GNUC__, __clang__), as a compiler
# other than GCC and clang has none of them.
printf '#include "zarn/strings/attributes.h"\nvoid Log(const char *, ...) ZARN_PRINTF_ATTRIBUTE(1, 2);\n' \
  >"$tmp/attribute.cpp"
preprocessor=g++
command -v g++ >/dev/null || preprocessor=clang++
expansion() {
  "$preprocessor" -std=c++17 -E -P "$@" -I "$root" "$tmp/attribute.cpp" | grep 'Log' | tr -s ' '
}
check "with GCC's macros the printf attribute is GCC's format attribute" \
  '[[ "$(expansion)" == "void Log(const char *, ...) __attribute__((format(printf, 1, 2)));" ]]'
check "without GCC's and clang's macros the printf attribute is nothing" \
  '[[ "$(expansion -undef)" == "void Log(const char *, ...) ;" ]]'

[[ $failed -eq 0 ]] || exit 1
[[ $compilers -eq 2 ]] || exit 77
