#!/usr/bin/env bash
# Makes the Debian packages as the README says (cpack -G DEB in the build
# folder), checks what they hold against what `cmake --install --prefix
# /usr` installs, runs lintian on them, then installs them with dpkg into a
# fresh root (an overlay of this system, in a mount namespace of its own, so
# the machine itself is never touched), uses the programs there, purges the
# packages, and checks that nothing of them is left in /usr, /lib or /etc:
# the overlay's upper layer holds exactly what the packages changed.
# Usage: package.sh CPACK CMAKE BUILD_DIR VERSION
set -u
if [ "${1:-}" = --inside ]; then
	inside=1
	shift
fi
cpack=$1
cmake=$2
build=$3
version=$4

fail=0
bad() {
	echo "FAIL: $*"
	fail=1
}

# ---- in the fresh root: install, use, purge ----
# Runs in its own mount namespace; $5 is the work folder, whose debs/
# holds the packages.
if [ -n "${inside:-}" ]; then
	work=$5
	layer=$work/layer
	root=$layer/root
	upper=$layer/upper
	mount -t tmpfs tmpfs "$layer" || exit 1
	mkdir "$upper" "$layer/work" "$root"
	mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$layer/work" "$root" ||
		exit 1
	mount -t proc proc "$root/proc" || exit 1
	mkdir -p "$root/var/tmp/chatkit-debs"
	cp "$work"/debs/*.deb "$root/var/tmp/chatkit-debs/"
	in_root() {
		chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C \
			HOME=/root MANPAGER=cat "$@"
	}
	if ! in_root sh -c 'dpkg -i /var/tmp/chatkit-debs/*.deb' >"$work/dpkg.log" 2>&1; then
		cat "$work/dpkg.log"
		bad "dpkg -i of the packages failed in the fresh root"
		exit 1
	fi
	rm -rf "$root/var/tmp/chatkit-debs"

	got=$(in_root chatkit-server --version 2>&1)
	[ "$got" = "server $version" ] || bad "chatkit-server --version wrote '$got'"
	got=$(in_root chatkit-menu --version 2>&1)
	[ "$got" = "menu $version" ] || bad "chatkit-menu --version wrote '$got'"
	got=$(in_root chatkit-client --version 2>&1)
	[ "$got" = "client $version" ] || bad "chatkit-client --version wrote '$got'"
	got=$(in_root man -w chatkit-server 2>&1)
	[ "$got" = /usr/share/man/man1/chatkit-server.1.gz ] ||
		bad "man -w chatkit-server gave '$got'"
	# The page that the units name, and a routine's page, as man shows
	# them from the package (the routine's stub leads to its library's).
	for page in "1 chatkit-server CHATKIT-SERVER(1)" "3 my_strdup CHATKIT-MY(3)"; do
		set -- $page
		got=$(in_root man "$1" "$2" 2>/dev/null | head -1)
		case $got in
		"$3"*) ;;
		*) bad "man $1 $2 begins with '$got'" ;;
		esac
	done
	got=$(in_root pkg-config --modversion chatkit-my chatkit-list chatkit-menu 2>&1)
	[ "$got" = "$version"$'\n'"$version"$'\n'"$version" ] ||
		bad "pkg-config --modversion in the fresh root: '$got'"
	for u in chatkit-server.socket chatkit-server.service chatkit-server-standalone.service; do
		[ -f "$root/lib/systemd/system/$u" ] || bad "no /lib/systemd/system/$u"
	done
	grep -q '^ExecStart=/usr/bin/chatkit-server ' "$root/lib/systemd/system/chatkit-server.service" ||
		bad "chatkit-server.service does not run /usr/bin/chatkit-server"
	# Installed, not enabled: no link to a unit anywhere under /etc.
	enabled=$(find "$upper/etc" -name 'chatkit*' 2>/dev/null)
	[ -z "$enabled" ] || bad "the install left under /etc: $enabled"
	if [ -x "$root/usr/bin/systemd-analyze" ]; then
		said=$(in_root systemd-analyze verify /lib/systemd/system/chatkit-server.socket \
			/lib/systemd/system/chatkit-server.service \
			/lib/systemd/system/chatkit-server-standalone.service 2>&1) ||
			bad "systemd-analyze verify in the fresh root: $said"
		[ -z "$said" ] || bad "systemd-analyze verify in the fresh root: $said"
	fi

	if ! in_root dpkg --purge chatkit chatkit-dev >"$work/dpkg.log" 2>&1; then
		cat "$work/dpkg.log"
		bad "dpkg --purge failed in the fresh root"
	fi
	# What is left in the upper layer is what the packages changed: no
	# file, and no folder that the system did not have, in /usr, /lib or
	# /etc (a removed file of the system would show as a whiteout).
	for top in usr lib etc; do
		[ -e "$upper/$top" ] || continue
		while IFS= read -r -d '' f; do
			rel=${f#"$upper"}
			if [ -d "$f" ] && [ ! -L "$f" ]; then
				[ -d "$rel" ] || bad "purge left the folder $rel"
			else
				bad "purge left $rel"
			fi
		done < <(find "$upper/$top" -mindepth 1 -print0)
	done
	[ $fail -eq 0 ] || exit 1
	echo "fresh root: installed, used and purged"
	exit 0
fi

# ---- outside: what this machine must have ----
skip() {
	echo "skipped: $*"
	exit 77
}
command -v dpkg-deb >/dev/null ||
	skip "dpkg-deb is not installed (not a Debian system): no package is made"
command -v dpkg-shlibdeps >/dev/null ||
	skip "dpkg-shlibdeps is not installed (scripts/setup.sh --full installs dpkg-dev)"
command -v file >/dev/null ||
	skip "file is not installed (scripts/setup.sh --full installs it); cpack needs it"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"

# ---- the packages, made as the README says ----
if ! (cd "$build" && "$cpack" -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
	cat "$tmp/cpack.log"
	bad "cpack -G DEB failed"
	exit 1
fi
arch=$(dpkg --print-architecture)
mkdir "$tmp/debs"
for p in chatkit chatkit-dev; do
	deb=$tmp/out/${p}_${version}_$arch.deb
	if [ ! -f "$deb" ]; then
		bad "no ${p}_${version}_$arch.deb; cpack made: $(cd "$tmp/out" && echo *.deb)"
		exit 1
	fi
	cp "$deb" "$tmp/debs/"
	got=$(dpkg-deb -f "$deb" Version)
	[ "$got" = "$version" ] || bad "$p has the version $got, not the project's $version"
done
deb=$tmp/debs/chatkit_${version}_$arch.deb
dev=$tmp/debs/chatkit-dev_${version}_$arch.deb

# Dependencies: the programs' from dpkg-shlibdeps (libc6 and libtinfo6 at
# least, each with a version), the archives' users need libncurses-dev.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libtinfo6; do
	grep -qE "(^|, )$lib \(>= [^)]+\)" <<<"$depends" ||
		bad "chatkit's Depends lacks $lib (>= ...): '$depends'"
done
[ "$(dpkg-deb -f "$dev" Depends)" = libncurses-dev ] ||
	bad "chatkit-dev's Depends is '$(dpkg-deb -f "$dev" Depends)'"
# No maintainer script: nothing is enabled or started on install.
for d in "$deb" "$dev"; do
	scripts=$(dpkg-deb -I "$d" | grep -oE '\b(pre|post)(inst|rm)\b' | sort -u | tr '\n' ' ')
	[ -z "$scripts" ] || bad "${d##*/} has maintainer scripts: $scripts"
done

# ---- the packages hold exactly what cmake --install installs in /usr ----
if ! DESTDIR=$tmp/inst "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
	cat "$tmp/install.log"
	bad "cmake --install --prefix /usr failed"
	exit 1
fi
(cd "$tmp/inst" && find . ! -type d) |
	sed -E 's|^\./||; s|^(usr/share/man/[^/]+/[^/]+)$|\1.gz|' | sort >"$tmp/want"
for p in chatkit chatkit-dev; do
	printf '%s\n' "usr/share/doc/$p/copyright" "usr/share/doc/$p/changelog.gz"
done >>"$tmp/want"
sort -o "$tmp/want" "$tmp/want"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' >"$tmp/have.chatkit"
dpkg-deb -c "$dev" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' >"$tmp/have.dev"
sort "$tmp/have.chatkit" "$tmp/have.dev" >"$tmp/have"
if ! diff "$tmp/want" "$tmp/have" >"$tmp/diff"; then
	echo "< cmake --install (and the doc files), > the packages:"
	cat "$tmp/diff"
	bad "the packages do not hold what cmake --install installs"
fi
# The names of an installed system: each where a Debian package puts it.
for f in usr/bin/chatkit-server usr/bin/chatkit-client usr/bin/chatkit-menu \
	usr/share/man/man1/chatkit-server.1.gz lib/systemd/system/chatkit-server.socket \
	lib/systemd/system/chatkit-server.service \
	lib/systemd/system/chatkit-server-standalone.service \
	usr/share/chatkit/chatkit-haproxy.cfg; do
	grep -qxF "$f" "$tmp/have.chatkit" || bad "chatkit lacks /$f"
done
for f in usr/include/chatkit/my.h usr/share/man/man3/chatkit-my.3.gz usr/share/man/man3/chatkit-list.3.gz \
	usr/lib/cmake/chatkit/chatkitConfig.cmake; do
	grep -qxF "$f" "$tmp/have.dev" || bad "chatkit-dev lacks /$f"
done
for f in libchatkit-my.a pkgconfig/chatkit-menu.pc; do
	grep -qE "^usr/lib/(.*/)?$f\$" "$tmp/have.dev" || bad "chatkit-dev lacks $f"
done

# ---- lintian: no error ----
if command -v lintian >/dev/null; then
	lintian --fail-on error "$deb" "$dev" >"$tmp/lintian.log" 2>&1
	status=$?
	cat "$tmp/lintian.log"
	grep -q '^E: ' "$tmp/lintian.log" && bad "lintian reports errors"
	[ $status -eq 0 ] || bad "lintian ended with status $status"
else
	echo "note: lintian is not installed (scripts/setup.sh --full installs it); the packages are not linted"
fi

# ---- a fresh root: needs root, a mount namespace and an overlay ----
fresh=
if [ "$(id -u)" -ne 0 ]; then
	fresh="installing needs root"
elif ! command -v unshare >/dev/null || ! command -v chroot >/dev/null; then
	fresh="unshare or chroot is missing"
elif dpkg-query -W -f='${db:Status-Abbrev}' chatkit chatkit-dev 2>/dev/null | grep -q i; then
	fresh="chatkit is installed on this machine, so no root made from it is fresh"
else
	mkdir "$tmp/layer"
	unshare -m --propagation private bash "$0" --inside "$cpack" "$cmake" \
		"$build" "$version" "$tmp" || fail=1
fi

[ $fail -eq 0 ] || exit 1
if [ -n "$fresh" ]; then
	echo "skipped: the install into a fresh root ($fresh); the packages passed every other check"
	exit 77
fi
echo "packages: made, linted, installed into a fresh root and purged"
