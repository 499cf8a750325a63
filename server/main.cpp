#include <getopt.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

namespace {

const char bad_usage[] = "Invalid Input: ./server [port]\n";

const char help[] =
	"Usage: server [OPTION]... PORT\n"
	"       server [OPTION]...        (socket handed over on descriptor 3)\n"
	"Serve the chat on TCP port PORT (1 to 65535) of every IPv6 and IPv4\n"
	"address, one process per connection; the log goes to standard output.\n"
	"Arguments after PORT are ignored. Under socket activation (LISTEN_PID\n"
	"this process, LISTEN_FDS=1) the socket on descriptor 3 is served and\n"
	"PORT may be left out.\n"
	"\n"
	"  -t, --login-timeout=SECONDS  close a connection whose login frame has\n"
	"                               not arrived within SECONDS (digits only;\n"
	"                               default 120, 0 for never)\n"
	"  -j, --json                   write the log as JSON Lines, one object\n"
	"                               per entry, with time and peer address\n"
	"      --help                   show this help and exit\n"
	"      --version                show the version and exit\n"
	"\n"
	"SIGINT, SIGTERM or SIGHUP end the server and every session; the\n"
	"server writes \"Exiting Server.\" once.\n"
	"\n"
	"Exit status:\n"
	"  0  accept failed (\"Cannot accept socket.\"), or --help, --version\n"
	"  1  bad arguments, standard output closed, a socket that could not be\n"
	"     set up, or the server was stopped by a signal\n";

const char version[] = "server " CHATKIT_VERSION "\n";

/* A command line that cannot be served; its text is the same in either
 * form of the log. */
void bad_command_line(void)
{
	put_bytes(bad_usage, (int)sizeof(bad_usage) - 1);
	exit(1);
}

/* The signals that stop the server. */
const int stops[] = { SIGINT, SIGTERM, SIGHUP };

/* handler for every stop signal, each of them blocked while it runs: a
 * second one during the first must not write "Exiting Server." again. */
void on_stop(void (*handler)(int))
{
	struct sigaction sa = {};

	sa.sa_handler = handler;
	sigemptyset(&sa.sa_mask);
	for (int sig : stops)
		sigaddset(&sa.sa_mask, sig);
	for (int sig : stops)
		sigaction(sig, &sa, NULL);
}

void watch_sessions(void)
{
	struct sigaction sa = {};

	sa.sa_handler = reap_sessions;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
	sigaction(SIGCHLD, &sa, NULL);
}

/* Seconds as the text of a "-t" option: digits only, no sign, nothing
 * after them, and a value that fits; -1 for anything else. */
int read_seconds(const char *text)
{
	long value = 0;

	if (!text || !*text)
		return -1;
	for (; *text; text++) {
		if (*text < '0' || *text > '9')
			return -1;
		value = value * 10 + (*text - '0');
		if (value > INT_MAX)
			return -1;
	}
	return (int)value;
}

/* A process table that is full empties only as sessions end: trying the
 * next connection at once would turn the listener into a busy loop. A
 * session that ends meanwhile cuts the pause short with its SIGCHLD. */
void fork_failed(int conn)
{
	struct timespec pause = { 0, 100 * 1000 * 1000 };

	server_line("Error forking.\n");
	close(conn);
	nanosleep(&pause, NULL);
}

/*
 * The listener keeps no record of its sessions, so it cannot end them: each
 * session asks the kernel for SIGINT when the listener ends, however it
 * ends, and so ends as an interrupt ends it. A listener that ended before
 * the request was made sends nothing; the session's parent is then no
 * longer the listener, and the session ends at once.
 */
void follow_listener(pid_t listener)
{
	prctl(PR_SET_PDEATHSIG, SIGINT);
	if (getppid() != listener)
		exit_server_cliet(SIGINT);
}

/* The stop signals stay blocked across fork until the new session has its
 * own handler: otherwise one in that window would run the listener's
 * handler in the session, and "Exiting Server." would be written twice. */
void fork_session(int conn, int login_timeout)
{
	sigset_t block;
	sigset_t old;
	pid_t listener = getpid();
	pid_t pid;

	sigemptyset(&block);
	for (int sig : stops)
		sigaddset(&block, sig);
	sigprocmask(SIG_BLOCK, &block, &old);
	pid = fork();
	if (pid == 0) {
		on_stop(exit_server_cliet);
		follow_listener(listener);
		sigprocmask(SIG_SETMASK, &old, NULL);
		close(gl_env[GL_LISTENER]);
		run_session(conn, login_timeout);
	}
	sigprocmask(SIG_SETMASK, &old, NULL);
	if (pid < 0) {
		fork_failed(conn);
		return;
	}
	/* The session has its own copy; keeping this one would leak a
	 * descriptor per connection until accept fails. */
	close(conn);
}

}

/* "server [-t SECONDS] [-j] PORT"; what follows the port is ignored. */
int main(int argc, char **argv)
{
	static const struct option longs[] = {
		{ "login-timeout", required_argument, NULL, 't' },
		{ "json", no_argument, NULL, 'j' },
		{ "help", no_argument, NULL, 'h' },
		{ "version", no_argument, NULL, 'V' },
		{ NULL, 0, NULL, 0 },
	};
	int login_timeout = LOGIN_TIMEOUT;
	int json = 0;
	int port = -1;
	int opt;

	guard_std_fds();
	opterr = 0;
	/* "+": options end at the port, so that what follows it stays
	 * ignored as it always was. */
	while ((opt = getopt_long(argc, argv, "+t:j", longs, NULL)) != -1) {
		if (opt == 't' && (login_timeout = read_seconds(optarg)) >= 0)
			continue;
		if (opt == 'j') {
			json = 1;
			continue;
		}
		if (opt == 'h') {
			put_bytes(help, (int)sizeof(help) - 1);
			return 0;
		}
		if (opt == 'V') {
			put_bytes(version, (int)sizeof(version) - 1);
			return 0;
		}
		bad_command_line();
	}
	if (optind < argc && (port = chat_port(argv[optind])) < 0)
		bad_command_line();
	gl_json = json;
	on_stop(exit_server);
	watch_sessions();
	if (activated_listener() < 0) {
		if (port < 0)
			bad_command_line();
		open_listener(port);
	}
	for (;;) {
		gl_env[GL_CONNECTION] = accept_connection(gl_env[GL_LISTENER]);
		if (gl_env[GL_CONNECTION] < 0) {
			server_line("Cannot accept socket.\n");
			return 0;
		}
		fork_session(gl_env[GL_CONNECTION], login_timeout);
	}
}
