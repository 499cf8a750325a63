#!/usr/bin/env bash
# Configures and builds the source tree with -DBUILD_TESTING=OFF while
# GoogleTest and Google Benchmark cannot be found, in a folder of its own,
# and checks that the programs and archives are all there. The build is
# also made as if valgrind's header were missing, as on a machine with few
# packages: it must build all the same, and its package must say that the
# library reads ahead under valgrind.
# Usage: without_testing.sh CMAKE SOURCE_DIR CC CXX
set -u
cmake=$1
src=$2
cc=$3
cxx=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! "$cmake" -S "$src" -B "$tmp/build" -DBUILD_TESTING=OFF \
	-DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
	-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCHATKIT_VALGRIND_H=OFF >"$tmp/log" 2>&1 ||
	! "$cmake" --build "$tmp/build" -j2 >>"$tmp/log" 2>&1; then
	cat "$tmp/log"
	echo "FAIL: the build without tests did not configure or build"
	exit 1
fi
fail=0
for f in bin/server bin/client bin/menu lib/libchatkit-my.a \
	lib/libchatkit-list.a lib/libchatkit-menu.a; do
	[ -e "$tmp/build/$f" ] || { echo "FAIL: missing $f"; fail=1; }
done
if grep -i 'gtest\|benchmark' "$tmp/build/CMakeCache.txt" |
	grep -qv 'CMAKE_DISABLE_FIND_PACKAGE'; then
	echo "FAIL: the build looked for a test package:"
	grep -i 'gtest\|benchmark' "$tmp/build/CMakeCache.txt"
	fail=1
fi
memcheck=$(sed -n 's/^memcheck=//p' "$tmp/build/pkgconfig/chatkit-my.pc")
[ "$memcheck" = suppressions ] || {
	echo "FAIL: chatkit-my.pc of a build without valgrind's header says memcheck=$memcheck"
	fail=1
}
[ $fail -eq 0 ] && echo "programs and archives built without the test packages and valgrind's header"
exit $fail
