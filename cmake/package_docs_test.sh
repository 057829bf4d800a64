#!/usr/bin/env bash
# Checks cmake/PackageDocs.cmake on made-up inputs: the Debian changelog it makes of a NEWS file
# (entries, lines, RFC 5322 dates with the right weekday, also in January and February, which
# the weekday rule counts to the year before), the copyright file it makes of an MIT licence,
# and its refusal of a NEWS entry without a proper first line.
# Usage: package_docs_test.sh CMAKE
# shellcheck disable=SC2016  # the code of each check is quoted for check to evaluate later
set -euo pipefail
cmake="$1"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/zarn-package-docs.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
failed=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failed=1; fi
}
contact="Some One <one@example.org>"

cat >"$tmp/NEWS" <<'NEWS'
zarn 2.10 (2028-02-29)

  * Second line of work,
    continued here.

  * After an empty line.
zarn 2.9 (2027-01-01)
  * Straight after the first line.

zarn 1.0 (1999-12-31)

  * Before the turn.


NEWS
cat >"$tmp/LICENSE" <<'LICENSE'
MIT License

Copyright (c) 2031 Some Holders

Permission is hereby granted, free of charge, to someone.

The above copyright notice shall be included.

THE SOFTWARE IS PROVIDED "AS IS".
LICENSE

"$cmake" -DLICENSE="$tmp/LICENSE" -DNEWS="$tmp/NEWS" -DCONTACT="$contact" -DOUTPUT="$tmp/out" \
  -P "$here/PackageDocs.cmake"

trailer() { echo " -- $contact  $(LC_ALL=C date -u -R -d "$1")"; }
cat >"$tmp/changelog.expected" <<EXPECTED
zarn (2.10) unstable; urgency=medium

  * Second line of work,
    continued here.

  * After an empty line.

$(trailer 2028-02-29)

zarn (2.9) unstable; urgency=medium

  * Straight after the first line.

$(trailer 2027-01-01)

zarn (1.0) unstable; urgency=medium

  * Before the turn.

$(trailer 1999-12-31)
EXPECTED
check "changelog: every entry, its lines and its date" 'diff "$tmp/changelog.expected" "$tmp/out/changelog"'
check "the first entry's version is reported" '[[ "$(cat "$tmp/out/first-version")" == 2.10 ]]'
if command -v dpkg-parsechangelog >/dev/null; then
  check "dpkg-parsechangelog reads all three entries" \
    '[[ "$(dpkg-parsechangelog -l "$tmp/out/changelog" --format rfc822 --all 2>&1 | sed -n "s/^Version: //p" | tr "\n" " ")" == "2.10 2.9 1.0 " ]]'
fi

check "copyright: header and Files paragraph" '[[ "$(sed -n "1p;5,7p" "$tmp/out/copyright")" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Files: *
Copyright: 2031 Some Holders
License: Expat" ]]'
# The licence paragraph, with its indent and the " ." lines undone, is the licence's terms.
awk 'seen { sub(/^ /, ""); if ($0 == ".") $0 = ""; print } /^License: Expat$/ { n++; if (n == 2) seen = 1 }' \
  "$tmp/out/copyright" >"$tmp/terms"
check "copyright: the licence's terms, indented as the format wants" \
  'diff <(sed -n "/^Permission/,\$p" "$tmp/LICENSE") "$tmp/terms"'
check "copyright: no line of the terms left unindented" \
  '! sed -n "/^Permission\|^ Permission/,\$p" "$tmp/out/copyright" | grep -v "^ "'

printf 'zarn 3 (2030-01-01)\n  * fine\nZarn 2 (2029-01-01)\n' >"$tmp/NEWS.bad"
check "a NEWS line that starts no entry and is not indented is refused" \
  '! "$cmake" -DLICENSE="$tmp/LICENSE" -DNEWS="$tmp/NEWS.bad" -DCONTACT=x -DOUTPUT="$tmp/bad" -P "$here/PackageDocs.cmake" >"$tmp/bad.log" 2>&1 && grep -q "Zarn 2 (2029-01-01)" "$tmp/bad.log"'
exit "$failed"
