#!/usr/bin/env bash
# Run by `make test` when the build has no Python tests because CMake found no pybind11, no
# Python headers or no pytest. On Debian and its derivatives, as root, it installs python3-dev,
# pybind11-dev and python3-pytest with apt-get, says so first and succeeds; anywhere else it says
# that the Python tests are skipped, naming what to install, and fails, so that make test goes on
# without them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=ci/common.sh
source "$root/ci/common.sh" "make test"

packages=(python3-dev pybind11-dev python3-pytest)
ID="" ID_LIKE="" PRETTY_NAME=""
# shellcheck source=/dev/null
[[ -r /etc/os-release ]] && source /etc/os-release
case " $ID $ID_LIKE " in
  *" debian "* | *" ubuntu "*) debian=true ;;
  *) debian=false ;;
esac

if $debian && [[ "$(id -u)" -eq 0 ]] && command -v apt-get >/dev/null; then
  say "the Python module or its tests are not built; as root on ${PRETTY_NAME:-Debian}, installing ${packages[*]} with apt-get"
  apt_install "${packages[@]}"
  exit 0
fi

if $debian; then
  echo "make test: skipping the Python tests: the module needs Python's headers and pybind11, its tests pytest; install them (apt-get install ${packages[*]}) and run make test again." >&2
else
  echo "make test: skipping the Python tests: the module needs Python 3's headers and pybind11, its tests pytest (on Debian and Ubuntu the packages ${packages[*]}); install them and run make test again." >&2
fi
exit 1
