# Shared by the CI scripts: `source ci/common.sh NAME` gives say, fail and apt_install, each of
# whose messages starts with NAME.
ci_name="$1"

say() { echo "$ci_name: $*"; }
fail() {
  echo "$ci_name: FAILED: $*" >&2
  exit 1
}

apt_install() {
  say "installing $*"
  export DEBIAN_FRONTEND=noninteractive
  # A fresh machine may have no package lists yet.
  apt-get install -y -q --no-install-recommends "$@" >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends "$@" >/dev/null; } ||
    fail "apt-get could not install $*"
}
