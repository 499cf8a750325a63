#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it the way a person would:
# the files are where they belong, a C program links the library and the
# list through pkg-config alone, a CMake project links them through
# find_package, the pages open with man -M, and the installed server and
# client hold one short chat. The prefix is put first in every search path,
# as /usr/local is, and a program of ncurses' own menu library must still
# build and run from its usual names.
# With PART "pages" it checks the installed manual pages alone, through man.
# Usage: install.sh CMAKE BUILD_DIR CC SANITIZE BINDIR LIBDIR INCLUDEDIR MANDIR CONSUMER_DIR DATADIR [PART]
set -u
cmake=$1
build=$2
cc=$3
sanitize=$4
bindir=$5
libdir=$6
includedir=$7
mandir=$8
consumer=$9
datadir=${10}
part=${11:-main}

tmp=$(mktemp -d)
server_pid=
fail=0

cleanup() {
	# server_pid is timeout(1)'s, which passes the signal on to the server.
	if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
		kill -TERM "$server_pid" 2>/dev/null
		wait "$server_pid" 2>/dev/null
	fi
	rm -rf "$tmp"
}
trap cleanup EXIT

bad() {
	echo "FAIL: $*"
	fail=1
}

# Shows a byte string with its escapes, so that a mismatch is readable.
show() {
	printf '%q' "$1"
}

# Runs a built program without TERM, bounded, and compares what it wrote
# and its status with what is expected.
expect_run() { # label expected program
	local out
	out=$(env -u TERM timeout 10 "$3"; echo "status $?")
	[ "$out" = "$2" ] || bad "$1 wrote $(show "$out"), expected $(show "$2")"
}

prefix=$tmp/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
	cat "$tmp/install.log"
	bad "cmake --install failed"
	exit 1
fi

if [ "$part" = pages ]; then
	if ! command -v man >/dev/null; then
		echo "skipped: man is not installed (scripts/setup.sh --full installs it)"
		exit 77
	fi
	# ---- the pages, as man finds them in the prefix ----
	export LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat
	check_page() { # section name words-that-must-show
		local out
		out=$(man -M "$prefix/$mandir" "$1" "$2" 2>"$tmp/man.err")
		if [ -s "$tmp/man.err" ]; then
			bad "man $1 $2 wrote to stderr: $(cat "$tmp/man.err")"
		fi
		shift 2
		for w in "$@"; do
			grep -qF -- "$w" <<<"$out" || bad "man page lacks '$w'"
		done
	}
	# Each program's page under its installed name, naming the build
	# tree's name too.
	check_page 1 chatkit-server "CHATKIT-SERVER(1)" "Exiting Server." "build/bin/server"
	check_page 1 chatkit-client "CHATKIT-CLIENT(1)" "Username: " "build/bin/client"
	check_page 1 chatkit-menu "CHATKIT-MENU(1)" "Please enlarge the window." "build/bin/menu"
	check_page 3 chatkit-my "CHATKIT-MY(3)" "my_str2vect" "chatkit-my.supp"
	check_page 3 chatkit-list "CHATKIT-LIST(3)" "add_node_at"
	# A routine's name leads to its library's page.
	check_page 3 my_strdup "CHATKIT-MY(3)"
	check_page 3 traverse_int "CHATKIT-LIST(3)"
	[ $fail -eq 0 ] || exit 1
	echo "installed pages: all checks passed"
	exit 0
fi

# ---- the installed tree ----
for f in "$bindir"/chatkit-server "$bindir"/chatkit-client "$bindir"/chatkit-menu; do
	[ -x "$prefix/$f" ] || bad "missing program $f"
done
for f in libchatkit-my.a libchatkit-list.a libchatkit-menu.a \
	pkgconfig/chatkit-my.pc pkgconfig/chatkit-list.pc \
	pkgconfig/chatkit-menu.pc cmake/chatkit/chatkitConfig.cmake \
	cmake/chatkit/chatkitConfigVersion.cmake; do
	[ -f "$prefix/$libdir/$f" ] || bad "missing $libdir/$f"
done
for f in chatkit/my.h chatkit/list.h chatkit/menu.h; do
	[ -f "$prefix/$includedir/$f" ] || bad "missing $includedir/$f"
done
# Nothing of ours under a name that another package owns.
for f in "$prefix/$bindir"/* "$prefix/$includedir"/* "$prefix/$libdir"/* \
	"$prefix/$libdir"/pkgconfig/* "$prefix/$mandir"/man1/* \
	"$prefix"/lib/systemd/system/*; do
	case ${f#"$prefix"/} in
	lib/systemd) continue ;;
	esac
	case ${f##*/} in
	chatkit | chatkit-* | libchatkit-* | pkgconfig | cmake) ;;
	*) bad "installed under a name that is not the project's: ${f#"$prefix"/}" ;;
	esac
done
# The library's memcheck suppressions, where its page says they are, only
# for a library that reads ahead under valgrind; the package says which.
memcheck=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --variable=memcheck chatkit-my)
supp=$prefix/$datadir/chatkit/chatkit-my.supp
case $memcheck in
exact)
	[ ! -e "$supp" ] || bad "$datadir/chatkit/chatkit-my.supp installed with a library that reads exactly under valgrind"
	;;
suppressions)
	[ -f "$supp" ] || bad "missing $datadir/chatkit/chatkit-my.supp"
	got=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --variable=memcheck_suppressions chatkit-my)
	[ "$got" -ef "$supp" ] || bad "pkg-config names $got for the suppressions, not $supp"
	;;
*) bad "pkg-config --variable=memcheck chatkit-my gives '$memcheck'" ;;
esac
# The HAProxy configuration for several servers, valid as installed.
cfg=$prefix/$datadir/chatkit/chatkit-haproxy.cfg
haproxy=$(PATH=$PATH:/usr/sbin:/sbin command -v haproxy)
if [ ! -f "$cfg" ]; then
	bad "missing $datadir/chatkit/chatkit-haproxy.cfg"
elif [ -n "$haproxy" ]; then
	said=$("$haproxy" -c -q -f "$cfg" 2>&1) || bad "haproxy -c: $said"
else
	echo "note: haproxy is not installed; its configuration is not checked"
fi
# The rotation of the server's own log, in create style with SIGUSR1.
rot=$prefix/$datadir/chatkit/logrotate.conf
if [ ! -f "$rot" ]; then
	bad "missing $datadir/chatkit/logrotate.conf"
else
	grep -q 'create 0640' "$rot" && grep -q 'USR1' "$rot" ||
		bad "$datadir/chatkit/logrotate.conf does not rotate in create style with SIGUSR1"
fi
for f in man1/chatkit-server.1 man1/chatkit-client.1 man1/chatkit-menu.1 man3/chatkit-my.3 man3/chatkit-list.3 \
	man3/my_strdup.3 man3/add_node_at.3; do
	[ -f "$prefix/$mandir/$f" ] || bad "missing $mandir/$f"
done

# ---- the systemd units: the service runs the installed server ----
units=$prefix/lib/systemd/system
for f in chatkit-server.socket chatkit-server.service \
	chatkit-server-standalone.service; do
	[ -f "$units/$f" ] || bad "missing lib/systemd/system/$f"
done
for f in chatkit-server.service chatkit-server-standalone.service; do
	grep -q "^ExecStart=$prefix/$bindir/chatkit-server " "$units/$f" ||
		bad "$f does not run $prefix/$bindir/chatkit-server"
	# A reload is SIGHUP to the server, which keeps its sessions; a
	# failure starts it again.
	grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$units/$f" ||
		bad "$f does not reload with SIGHUP"
	grep -qx 'Restart=on-failure' "$units/$f" ||
		bad "$f is not started again after a failure"
done
# Each unit's Documentation= names a page that the install holds.
for f in "$units"/*; do
	doc=$(sed -n 's/^Documentation=man:\([^(]*\)(\([0-9]\))$/man\2\/\1.\2/p' "$f")
	if [ -z "$doc" ]; then
		bad "${f##*/} names no manual page in Documentation="
	elif [ ! -f "$prefix/$mandir/$doc" ]; then
		bad "${f##*/} names $doc, which is not installed"
	fi
done
if command -v systemd-analyze >/dev/null; then
	# With the prefix's pages on MANPATH, as a user of the prefix has them,
	# verify finds the page that Documentation= names.
	said=$(MANPATH=$prefix/$mandir: systemd-analyze verify "$units/chatkit-server.socket" \
		"$units/chatkit-server.service" \
		"$units/chatkit-server-standalone.service" 2>&1) ||
		bad "systemd-analyze verify failed: $said"
	[ -z "$said" ] || bad "systemd-analyze verify: $said"
	# The socket-activated service needs no network, no other user and
	# only a system service's calls: its exposure stays at 1.5 or less.
	level=$(systemd-analyze security --offline=yes \
		"$units/chatkit-server.service" 2>/dev/null |
		sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
	echo "exposure of chatkit-server.service: ${level:-unknown}"
	if [ -n "$level" ]; then
		awk -v l="$level" 'BEGIN { exit !(l <= 1.5) }' ||
			bad "chatkit-server.service is exposed at $level (over 1.5)"
	fi
else
	echo "note: systemd-analyze is not installed; the units are not verified"
fi

# ---- C programs built with pkg-config alone ----
pkgconfig_checks() {
# ---- the prefix searched first, as /usr/local is ----
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export CPATH=$prefix/$includedir LIBRARY_PATH=$prefix/$libdir
extra=()
if [ "$sanitize" = ON ]; then
	extra=(-fsanitize=address,undefined)
fi

# ncurses' menu library keeps its names: pkg-config menu, <menu.h>, -lmenu.
system_menu=$(env -u PKG_CONFIG_PATH pkg-config --modversion menu 2>/dev/null)
if [ -n "$system_menu" ]; then
	got=$(pkg-config --modversion menu)
	[ "$got" = "$system_menu" ] ||
		bad "pkg-config menu gives version $got after our install, not ncurses' $system_menu"
	cat >"$tmp/ncmenu.c" <<'EOF'
#include <stdio.h>
#include <menu.h>

/* An item needs no screen, so this runs without a terminal. */
int main(void)
{
	ITEM *item = new_item("one", "first");

	if (!item)
		return 1;
	printf("%s %s\n", item_name(item), item_description(item));
	free_item(item);
	return 0;
}
EOF
	nc_flags=$(pkg-config --cflags --libs menu ncurses)
	# shellcheck disable=SC2086 # the flags are words on purpose
	if ! "$cc" -o "$tmp/ncmenu" "$tmp/ncmenu.c" $nc_flags >"$tmp/cc.log" 2>&1; then
		cat "$tmp/cc.log"
		bad "a program of ncurses' menu library no longer builds with: $nc_flags"
	else
		expect_run "ncurses menu program" $'one first\nstatus 0' "$tmp/ncmenu"
	fi
else
	echo "note: ncurses' menu.pc is not installed here; its check is skipped"
fi

# ---- a C program built with pkg-config alone ----
if ! flags=$(pkg-config --cflags --libs chatkit-my chatkit-list 2>&1); then
	bad "pkg-config: $flags"
	exit 1
fi
case " $flags " in
*" -lchatkit-list "*"-lchatkit-my "*) ;;
*) bad "pkg-config chatkit-list does not bring in -lchatkit-my: $flags" ;;
esac
case " $(pkg-config --libs chatkit-menu) " in
*" -lchatkit-menu "*"-ltinfo"*) ;;
*) bad "pkg-config chatkit-menu lacks -lchatkit-menu ... -ltinfo: $(pkg-config --libs chatkit-menu)" ;;
esac

cat >"$tmp/prog.c" <<'EOF'
#include <stddef.h>
#include <stdlib.h>
#include <chatkit/list.h>
#include <chatkit/my.h>

int main(void)
{
	int v[] = { 3, -2, 1 };
	s_node *head = NULL;
	char **words = my_str2vect(" hello\tinstalled  world\n");
	char *line = my_vect2str(words);

	for (int i = 0; i < 3; i++)
		add_elem(&v[i], &head);
	traverse_int(head);
	my_str(line);
	my_char('\n');
	my_int(count_s_nodes(head) + my_strlen(line));
	my_char('\n');
	while (head)
		remove_node(&head);
	for (int i = 0; words[i]; i++)
		free(words[i]);
	free(words);
	free(line);
	return 0;
}
EOF
# shellcheck disable=SC2086 # the flags are words on purpose
if ! "$cc" "${extra[@]}" -o "$tmp/prog" "$tmp/prog.c" $flags \
	>"$tmp/cc.log" 2>&1; then
	cat "$tmp/cc.log"
	bad "C program did not build with: $flags"
else
	expect_run "C program" $'1 -2 3 \nhello installed world\n24\nstatus 0' "$tmp/prog"
	# Under memcheck, with no suppression file: nothing to report.
	if [ "$memcheck" != exact ]; then
		echo "note: the library reads ahead under valgrind; the program is not run under memcheck"
	elif [ "$sanitize" = ON ]; then
		echo "note: memcheck cannot run a sanitizer build; the program is not run under it"
	elif ! command -v valgrind >/dev/null; then
		echo "note: valgrind is not installed; the program is not run under memcheck"
	else
		out=$(env -u TERM timeout 60 valgrind --quiet --error-exitcode=3 --leak-check=full \
			--errors-for-leak-kinds=all "$tmp/prog" 2>&1; echo "status $?")
		want=$'1 -2 3 \nhello installed world\n24\nstatus 0'
		[ "$out" = "$want" ] ||
			bad "C program under memcheck wrote $(show "$out"), expected $(show "$want")"
	fi
fi

# The menu archive from C as well: with no TERM the terminal layer names the
# first capability it lacks and ends, which needs no terminal to watch.
cat >"$tmp/menu.c" <<'EOF'
#include <chatkit/menu.h>

int main(void)
{
	initialize_termcaps();
	return 0;
}
EOF
menu_flags=$(pkg-config --cflags --libs chatkit-menu)
# shellcheck disable=SC2086
if ! "$cc" "${extra[@]}" -o "$tmp/menu" "$tmp/menu.c" $menu_flags \
	>"$tmp/cc.log" 2>&1; then
	cat "$tmp/cc.log"
	bad "menu program did not build with: $menu_flags"
else
	expect_run "menu program" $'Cap kl not found! \nstatus 1' "$tmp/menu"
fi

}
skipped=
if command -v pkg-config >/dev/null; then
	pkgconfig_checks
else
	skipped="the pkg-config checks (pkg-config is not installed)"
fi

# ---- a CMake project through find_package ----
cflags=
[ "$sanitize" = ON ] && cflags=-fsanitize=address,undefined
if ! "$cmake" -S "$consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
	-DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
	-DCMAKE_EXE_LINKER_FLAGS="$cflags" >"$tmp/consumer.log" 2>&1 ||
	! "$cmake" --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1; then
	cat "$tmp/consumer.log"
	bad "the consumer project did not build against the installed package"
else
	expect_run consumer $'hello 3\nCap kl not found! \nstatus 1' "$tmp/consumer/consumer"
fi

# ---- one short chat through the installed programs ----
server=$prefix/$bindir/chatkit-server
client=$prefix/$bindir/chatkit-client

# The server tries ports until one is free: a taken one makes it end at
# once with "Cannot bind socket.". A port that already answers is skipped,
# so the probe below can only reach our own server.
probe() {
	(exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
port=
for _ in $(seq 20); do
	p=$((20000 + RANDOM % 40000))
	probe "$p" && continue
	# timeout bounds the server even if this script is killed before its
	# trap runs; it passes SIGINT on to the server.
	timeout 60 "$server" "$p" >"$tmp/server.log" &
	server_pid=$!
	for _ in $(seq 50); do
		kill -0 "$server_pid" 2>/dev/null || break
		# A probe that closes before its login frame leaves no log line.
		if probe "$p"; then
			port=$p
			break
		fi
		sleep 0.1
	done
	[ -n "$port" ] && break
	kill -TERM "$server_pid" 2>/dev/null
	wait "$server_pid" 2>/dev/null
	server_pid=
done
if [ -z "$port" ]; then
	bad "installed server did not start: $(show "$(cat "$tmp/server.log")")"
	exit 1
fi

# The client reads its input one read at a time, so each line is sent only
# once the prompt that asks for it has appeared.
coproc CHAT { exec timeout 20 "$client" 127.0.0.1 "$port" 2>&1; }
chat_pid=$CHAT_PID
# bash closes a coprocess's descriptors once it has ended, which can be
# before its last output has been read: work on copies.
exec {from_client}<&"${CHAT[0]}" {to_client}>&"${CHAT[1]}"
eval "exec ${CHAT[0]}<&- ${CHAT[1]}>&-"
client_out=
expect() { # prompt text, read up to its last byte (a space)
	local got
	IFS= read -r -d ' ' -t 5 -u "$from_client" got || {
		bad "client: no $(show "$1") after $(show "$client_out")"
		return 1
	}
	client_out+="$got "
	case "$client_out" in
	*"$1") ;;
	*) bad "client wrote $(show "$client_out"), waiting for $(show "$1")"; return 1 ;;
	esac
}
send() {
	printf '%s\n' "$1" >&"$to_client"
}
expect "Username: " && send alice &&
	expect "alice: " && send "hello" &&
	expect "alice: " && send "/exit"
# End of input ends a client that a failed step left at a prompt.
exec {to_client}>&-
rest=$(timeout 5 cat <&"$from_client"; echo .)
exec {from_client}<&-
client_out+=${rest%.}
wait "$chat_pid"
client_status=$?
want=$'Username: \nalice: alice: Exiting Client.\n'
[ "$client_out" = "$want" ] ||
	bad "client wrote $(show "$client_out"), expected $(show "$want")"
[ $client_status -eq 0 ] || bad "client ended with status $client_status"

# The departure line may land just after the client has gone.
want=$'***alice connected.\nalice: hello\n***alice disconnected.\n'
for _ in $(seq 50); do
	[ "$(cat "$tmp/server.log"; echo .)" = "$want." ] && break
	sleep 0.1
done
log=$(cat "$tmp/server.log"; echo .)
[ "$log" = "$want." ] ||
	bad "server logged $(show "${log%.}"), expected $(show "$want")"

kill -INT "$server_pid"
wait "$server_pid"
server_status=$?
server_pid=
[ $server_status -eq 1 ] || bad "server ended with status $server_status on SIGINT"
log=$(cat "$tmp/server.log"; echo .)
[ "$log" = "${want}Exiting Server."$'\n.' ] ||
	bad "server log after SIGINT: $(show "${log%.}")"

if [ $fail -ne 0 ]; then
	exit 1
fi
if [ -n "$skipped" ]; then
	echo "skipped: $skipped; every other check passed"
	exit 77
fi
echo "install into a temporary prefix: all checks passed"
