# Shared by the CI scripts: `source ci/common.sh NAME` gives say, fail and apt_install, each of
# whose messages starts with NAME, ok and finish for scripts that count their checks,
# project_version, expected_planets and werror_flag.
ci_name="$1"

# For every cmake configure step: WERROR=1 (CI sets it) turns compiler warnings into errors and
# WERROR=0 turns that off; unset, a build folder keeps whatever it was configured with.
werror_flag=()
# shellcheck disable=SC2034  # read by the scripts that source this file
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
ok() {
  passed=$((passed + 1))
  say "$*"
}
# The closing line of a script whose every check passed (any failure has ended it before).
finish() { echo "$ci_name: $passed passed, 0 failed"; }

# The project's one version, from CMakeLists.txt.
project_version() {
  local version
  version="$(sed -n 's/^project(zarn VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")"
  [[ -n "$version" ]] || fail "no project version in CMakeLists.txt"
  echo "$version"
}

apt_install() {
  say "installing $*"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet.
  apt-get install -y -q --no-install-recommends "$@" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends "$@" >/dev/null; } ||
    fail "apt-get could not install $*"
}

# The planets of a pdata.hst as "NUMBER FC" lines, worked out from the bytes alone rather than by
# the library under test: record n starts at 85 * (n - 1) + 2, its FC is the 3 bytes at 4, cut at
# the first NUL, trailing white space (bytes 9 to 13 and 32) removed.
expected_planets() {
  od -An -v -tu1 -w85 -j2 -N42500 "$1" | LC_ALL=C awk '{
    end = 7
    for (i = 5; i <= 7; i++) if ($i == 0) { end = i - 1; break }
    while (end >= 5 && ($end == 32 || ($end >= 9 && $end <= 13))) end--
    fc = ""
    for (i = 5; i <= end; i++) fc = fc sprintf("%c", $i)
    printf "%d %s\n", NR, fc
  }'
}
