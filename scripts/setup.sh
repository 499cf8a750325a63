#!/usr/bin/env bash
# Installs, from Debian's archive by their package names, what this project
# needs and the machine lacks; does nothing (in a few milliseconds) when all
# of it is there. The README's two commands run it first.
#
#   scripts/setup.sh           what building the programs and running every
#                              test needs: a compiler, CMake, GoogleTest,
#                              ncurses' terminal library and tic, pkg-config
#   scripts/setup.sh --full    also what CI's other runs want: clang and its
#                              runtime (sanitizer and fuzz builds), valgrind,
#                              Google Benchmark, and the tools that optional
#                              tests use (man, groff, python3, jq, systemd's
#                              socket activation, haproxy, fzf, zsh for the
#                              menu's key bindings, logrotate), and
#                              what making and checking the Debian packages
#                              needs (dpkg-shlibdeps, file, lintian)
#
# As root it installs; as a user with sudo it asks sudo (which prompts on the
# terminal, if there is one); otherwise it names the one command to run as
# root and ends with status 1 before anything is built.
set -euo pipefail

basic=(cmake make g++ pkg-config libgtest-dev libncurses-dev ncurses-bin)
full=(clang valgrind libbenchmark-dev man-db groff-base python3 jq systemd
  haproxy fzf zsh logrotate dpkg-dev file lintian)

usage() {
  echo "usage: scripts/setup.sh [--full]" >&2
  exit 2
}

level=basic
case ${1:-} in
'') ;;
--full) level=full ;;
-h | --help)
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
  exit 0
  ;;
*) usage ;;
esac
[ $# -le 1 ] || usage

# Prints the given packages that are not installed, one a line. One
# dpkg-query for the lot keeps the common case (nothing missing) fast.
missing_of() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null |
    awk '$1 == "ii" { print $2 }' >"$tmp/have" || true
  local p
  for p in "$@"; do
    grep -qxF -- "$p" "$tmp/have" || echo "$p"
  done
}

# The clang runtime's package is named after clang's major version
# (libclang-rt-14-dev on Debian 12), so it is found from the clang that is
# installed or that the archive offers, never written down; where no such
# package exists the runtime ships with clang itself and nothing more is
# needed. Prints the package's name, nothing when none is needed, or "?"
# when the archive's index cannot tell yet: an image whose package lists
# were never fetched (or were removed after an install) knows nothing of
# the archive until apt-get update has run, and the look-up is then made
# again.
clang_runtime() {
  local dep rt
  # The installed clang's own record answers at once; the archive's index
  # is asked only when clang is still to come.
  dep=$(dpkg-query -W -f='${Depends}' clang 2>/dev/null | grep -oE '^clang-[0-9]+' || true)
  [ -n "$dep" ] ||
    dep=$(apt-cache depends clang 2>/dev/null | awk '/Depends: clang-[0-9]+$/ { print $2; exit }')
  if [ -n "$dep" ]; then
    rt=libclang-rt-${dep#clang-}-dev
    # Known to dpkg (installed or not, missing_of tells) or to the archive.
    if dpkg-query -W "$rt" >/dev/null 2>&1 || apt-cache show "$rt" >/dev/null 2>&1; then
      echo "$rt"
      return 0
    fi
  fi
  apt-cache show clang >/dev/null 2>&1 || echo "?"
  return 0
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "setup: this is not a Debian system (no dpkg-query or apt-get); install by hand:" >&2
  echo "  ${basic[*]}" >&2
  exit 1
fi

want=("${basic[@]}")
[ $level = full ] && want+=("${full[@]}")
mapfile -t missing < <(missing_of "${want[@]}")
# Adds clang's runtime to the missing packages when it is one; sets
# rt_unknown when the archive cannot tell yet.
add_clang_runtime() {
  local rt
  rt=$(clang_runtime)
  rt_unknown=
  case $rt in
  '') ;;
  '?') rt_unknown=1 ;;
  *) mapfile -t -O ${#missing[@]} missing < <(missing_of "$rt") ;;
  esac
}
rt_unknown=
[ $level = full ] && add_clang_runtime
[ ${#missing[@]} -eq 0 ] && [ -z "$rt_unknown" ] && exit 0

line="apt-get update"
[ ${#missing[@]} -eq 0 ] ||
  line+=" && apt-get install -y --no-install-recommends ${missing[*]}"
what=${missing[*]:-"clang's runtime, which is named once the package lists are fetched"}

# Who may install: root itself, or sudo without a password, or sudo with a
# terminal to ask for one on.
as=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: missing Debian packages: $what" >&2
    echo "setup: installing them needs root, and sudo is not installed. As root, run:" >&2
    echo "  $line" >&2
    echo "then run this command again." >&2
    exit 1
  fi
  if sudo -n true 2>/dev/null; then
    as=(sudo -n)
  elif (: </dev/tty) 2>/dev/null; then
    as=(sudo)
  else
    echo "setup: missing Debian packages: $what" >&2
    echo "setup: sudo needs a password and there is no terminal to ask for it on. As root, run:" >&2
    echo "  $line" >&2
    echo "then run this command again." >&2
    exit 1
  fi
fi

failed() {
  echo "setup: the install failed; as root, run:" >&2
  echo "  $line" >&2
  exit 1
}

"${as[@]}" apt-get update -q </dev/null >&2 || failed
# Only now does the archive know clang on an image that had no lists.
[ -n "$rt_unknown" ] && add_clang_runtime
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}" >&2
"${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends "${missing[@]}" </dev/null >&2 || failed
