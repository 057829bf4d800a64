#!/usr/bin/env bash
# Run by `make test` when the build has no tests because CMake found no GoogleTest. On Debian and
# its derivatives, as root, it installs libgtest-dev with apt-get, and says so first; anywhere
# else it names the package to install and fails, so that make test stops there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=ci/common.sh
source "$root/ci/common.sh" "make test"

ID="" ID_LIKE="" PRETTY_NAME=""
# shellcheck source=/dev/null
[[ -r /etc/os-release ]] && source /etc/os-release
case "$(uname -s) $ID $ID_LIKE" in
  *" debian"* | *" ubuntu"*) install="apt-get install libgtest-dev" ;;
  *" fedora"* | *" rhel"*) install="dnf install gtest-devel" ;;
  *" arch"*) install="pacman -S gtest" ;;
  *" alpine"*) install="apk add gtest-dev" ;;
  FreeBSD*) install="pkg install googletest" ;;
  Darwin*) install="brew install googletest" ;;
  *) install="" ;;
esac

if [[ "$install" == apt-get* && "$(id -u)" -eq 0 ]] && command -v apt-get >/dev/null; then
  say "GoogleTest was not found; as root on ${PRETTY_NAME:-Debian}, installing libgtest-dev with apt-get"
  apt_install libgtest-dev
  exit 0
fi

echo "make test: GoogleTest was not found, so no test was built." >&2
if [[ -n "$install" ]]; then
  echo "make test: install it ($install) and run make test again." >&2
else
  echo "make test: install GoogleTest's development files (on Debian and Ubuntu the package" \
    "libgtest-dev, on Fedora gtest-devel) and run make test again." >&2
fi
exit 1
