#!/usr/bin/env bash
# The set-up script as root, as a user with sudo and as a user without it,
# with dpkg, apt and sudo replaced by stand-ins on a PATH that holds only
# what the script may use, so nothing is installed for real. Then the tests
# that need an optional tool, run with a PATH that lacks it: each must say
# why it did not run and end with the status ctest reads as skipped.
# Usage: setup_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
build=$2
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
# A copy the other user can read wherever the tree is (/root is closed).
cp "$src/scripts/setup.sh" "$tmp/setup.sh"
chmod 755 "$tmp/setup.sh"

bad() {
	echo "FAIL: $*"
	fail=1
}

# A folder of the tools the script uses, without sudo, dpkg or apt.
tools=$tmp/tools
mkdir "$tools"
for t in bash sh env awk grep sed mktemp rm cat id mkdir dirname setsid true; do
	p=$(type -P "$t") || { bad "no $t on this machine"; continue; }
	ln -s "$p" "$tools/$t"
done

# Stand-ins: dpkg-query knows every package installed but those in
# $MISSING, and an installed clang depends on clang-14; apt-get and sudo
# note how they were called, and apt-get fails at the step named in
# $APT_FAIL; apt-cache, as on an image whose package lists were never
# fetched, knows clang and its runtime only once apt-get update has run.
stubs=$tmp/stubs
mkdir "$stubs"
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/sh
format=
status=0
for a in "$@"; do
	case $a in
	-W) ;;
	-f=*) format=${a#-f=} ;;
	*)
		case " $MISSING " in
		*" $a "*) status=1 ;;
		*)
			case $format in
			'${Depends}') [ "$a" = clang ] && printf 'clang-14 (>= 14)' ;;
			'') printf '%s\t1.0\n' "$a" ;;
			*) echo "ii  $a" ;;
			esac
			;;
		esac
		;;
	esac
done
exit $status
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
[ "$1" = "$APT_FAIL" ] && exit 100
exit 0
EOF
cat >"$stubs/apt-cache" <<'EOF'
#!/bin/sh
grep -q '^apt-get update' "$CALLS" || exit 100
case "$1 $2" in
"depends clang") printf 'clang\n  Depends: clang-14\n' ;;
"show libclang-rt-14-dev") echo "Package: libclang-rt-14-dev" ;;
*) exit 100 ;;
esac
EOF
chmod 755 "$stubs"/*

# sudo that needs a password (-n fails) and sudo that does not.
mkdir "$tmp/sudo_pw" "$tmp/sudo_ok"
cat >"$tmp/sudo_pw/sudo" <<'EOF'
#!/bin/sh
if [ "$1" = -n ]; then echo "sudo: a password is required" >&2; exit 1; fi
echo "sudo $*" >>"$CALLS"
exit 1
EOF
cat >"$tmp/sudo_ok/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$CALLS"
[ "$1" = -n ] && shift
exec "$@"
EOF
chmod 755 "$tmp"/sudo_*/sudo

# The user cases need a user: as root the script runs as nobody.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
	if command -v setpriv >/dev/null; then
		as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
	else
		echo "note: setpriv is missing; the user cases run as root's stand-in"
	fi
fi

# run LABEL PATH-EXTRA MISSING [as-user]: runs the script (with the
# arguments in setup_args, apt-get failing at $apt_fail) without a
# controlling terminal and sets out (its output) and status.
setup_args=()
apt_fail=
run() {
	local path=$stubs:$tools
	[ -n "$2" ] && path=$2:$path
	: >"$tmp/calls"
	chmod 666 "$tmp/calls"
	local who=()
	[ "${4:-}" = user ] && who=("${as_user[@]}")
	out=$(cd "$tmp" && "${who[@]}" env -i PATH="$path" HOME="$tmp" MISSING="$3" \
		CALLS="$tmp/calls" APT_FAIL="$apt_fail" \
		setsid bash "$tmp/setup.sh" "${setup_args[@]}" 2>&1 </dev/null)
	status=$?
	calls=$(cat "$tmp/calls")
}

# Nothing missing: nothing said, nothing called.
run "all there" "" ""
[ $status -eq 0 ] || bad "with nothing missing: status $status"
[ -z "$out$calls" ] || bad "with nothing missing it said '$out' and called '$calls'"

line='apt-get update && apt-get install -y --no-install-recommends libgtest-dev'

if [ "$(id -u)" -eq 0 ]; then
	run root "" libgtest-dev
	[ $status -eq 0 ] || bad "as root: status $status: $out"
	grep -qx 'apt-get install -y -q --no-install-recommends libgtest-dev' <<<"$calls" ||
		bad "as root apt-get was not asked for libgtest-dev: '$calls'"
	grep -q '^sudo' <<<"$calls" && bad "as root sudo was used: '$calls'"
fi

if [ "$(id -u)" -ne 0 ] || [ ${#as_user[@]} -gt 0 ]; then
	# A user without sudo: one message with the line to run as root.
	run "no sudo" "" libgtest-dev user
	[ $status -ne 0 ] || bad "a user without sudo: status 0"
	grep -qF -- "$line" <<<"$out" || bad "a user without sudo was not told '$line': '$out'"
	grep -q 'command not found' <<<"$out" && bad "a user without sudo saw: '$out'"
	[ -z "$calls" ] || bad "a user without sudo called: '$calls'"

	# sudo that needs a password, and no terminal to ask on.
	run "sudo, password, no terminal" "$tmp/sudo_pw" libgtest-dev user
	[ $status -ne 0 ] || bad "sudo without a terminal: status 0"
	grep -q 'no terminal' <<<"$out" || bad "sudo without a terminal: no clear message: '$out'"
	grep -qF -- "$line" <<<"$out" || bad "sudo without a terminal: the line is not named: '$out'"
	[ -z "$calls" ] || bad "sudo without a terminal called: '$calls'"

	# sudo without a password: used, and apt-get runs through it.
	run "sudo" "$tmp/sudo_ok" libgtest-dev user
	[ $status -eq 0 ] || bad "with sudo: status $status: $out"
	grep -q '^sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install .*libgtest-dev' <<<"$calls" ||
		bad "with sudo, apt-get was not run through sudo -n: '$calls'"
fi

# ---- what is installed, and an install that fails ----
# Through sudo without a password, as the user (or as root where no other
# user can be had): each case names what is missing, the arguments, the
# step at which apt-get fails, the status expected (0, or 1 for any
# failure), and the packages that apt-get install must be asked for, in
# order ("-" for none).
install_line='apt-get install -y -q --no-install-recommends'
while IFS="|" read -r label missing args step want_status want_install; do
	read -r -a setup_args <<<"$args"
	apt_fail=$step
	run "$label" "$tmp/sudo_ok" "$missing" user
	if [ "$want_status" = 0 ]; then
		[ $status -eq 0 ] || bad "$label: status $status: $out"
	else
		[ $status -ne 0 ] || bad "$label: status 0, so 'setup.sh && cmake' would go on: $out"
		grep -qF 'setup: the install failed; as root, run:' <<<"$out" ||
			bad "$label: the failure is not told: '$out'"
	fi
	installs=$(grep "^$install_line" <<<"$calls")
	if [ "$want_install" = - ]; then
		[ -z "$installs" ] || bad "$label: apt-get install was run: '$installs'"
	elif [ "$installs" != "$install_line $want_install" ]; then
		bad "$label: apt-get was asked '$installs', not '$install_line $want_install'"
	fi
	if [ "$step" != update ] && [ "$want_install" != - ]; then
		grep -m 1 '^apt-get' <<<"$calls" | grep -q '^apt-get update' ||
			bad "$label: apt-get update did not come first: '$calls'"
	fi
done <<'EOF'
make missing, cmake installed|make|||0|make
cmake missing, make installed|cmake|||0|cmake
g++ missing|g++|||0|g++
apt-get update fails|libgtest-dev||update|1|-
apt-get install fails|libgtest-dev||install|1|libgtest-dev
--full on an image without package lists|clang libclang-rt-14-dev jq|--full||0|clang jq libclang-rt-14-dev
--full, clang installed, its runtime missing|libclang-rt-14-dev|--full||0|libclang-rt-14-dev
EOF
setup_args=()
apt_fail=

# ---- tests that need a missing tool are skipped, with the reason ----
# man_pages without groff: the same script ctest runs.
mkdir "$tmp/nogroff"
for t in bash sh env sed grep mktemp rm cat basename; do
	ln -s "$(type -P $t)" "$tmp/nogroff/$t"
done
out=$(env -i PATH="$tmp/nogroff" bash "$src/tests/install/man_pages.sh" \
	"$src/man" "$src/include" 2>&1)
status=$?
[ $status -eq 77 ] || bad "man_pages without groff ended $status: '$out'"
grep -qx 'skipped: groff is not installed.*' <<<"$out" ||
	bad "man_pages without groff did not say why: '$out'"

# Every test that may lack its tool is registered and reads 77 as a skip
# (soak_valgrind and install.package are not made in a sanitizer build).
names="man_pages install install.pages"
grep -q '^SANITIZE:BOOL=ON' "$build/CMakeCache.txt" || names+=" soak_valgrind install.package"
for name in $names; do
	props=$(grep -rhF "set_tests_properties([=[$name]=] PROPERTIES" "$build" --include=CTestTestfile.cmake)
	if [ -z "$props" ]; then
		bad "test $name is not registered"
	elif ! grep -q 'SKIP_RETURN_CODE "77"' <<<"$props"; then
		bad "test $name does not read status 77 as a skip"
	fi
done

[ $fail -eq 0 ] || exit 1
echo "set-up script and skipped tests: all checks passed"
