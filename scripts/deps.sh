#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the sanitizer and
# fuzz builds, the benchmarks and the manual pages need, when any is missing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  libgtest-dev libbenchmark-dev
  libncurses-dev ncurses-bin ncurses-base
  clang libclang-rt-14-dev valgrind
  man-db groff-base
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update </dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
  "${missing[@]}" </dev/null
