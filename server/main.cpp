#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

namespace {

const char usage[] = "Invalid Input: ./server [port]\n";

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
	static const char msg[] = "Error forking.\n";
	struct timespec pause = { 0, 100 * 1000 * 1000 };

	put_bytes(msg, (int)sizeof(msg) - 1);
	close(conn);
	nanosleep(&pause, NULL);
}

/* SIGINT stays blocked across fork until the new session has its own
 * handler: otherwise an interrupt in that window would run the listener's
 * handler in the session, and "Exiting Server." would be written twice. */
void fork_session(int conn, int login_timeout)
{
	sigset_t block;
	sigset_t old;
	pid_t pid;

	sigemptyset(&block);
	sigaddset(&block, SIGINT);
	sigprocmask(SIG_BLOCK, &block, &old);
	pid = fork();
	if (pid == 0) {
		signal(SIGINT, exit_server_cliet);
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

/* "server PORT" or "server -t SECONDS PORT"; what follows is ignored. */
int main(int argc, char **argv)
{
	int login_timeout = LOGIN_TIMEOUT;
	int port;

	if (argc >= 2 && !my_strncmp("-t", argv[1], 3)) {
		login_timeout = read_seconds(argv[2]);
		if (login_timeout < 0 || argc < 4)
			error_func(usage);
		argv += 2;
		argc -= 2;
	}
	if (argc < 2)
		error_func(usage);
	port = chat_port(argv[1]);
	if (port < 0)
		error_func(usage);
	signal(SIGINT, exit_server);
	watch_sessions();
	open_listener(port);
	for (;;) {
		gl_env[GL_CONNECTION] = accept_connection(gl_env[GL_LISTENER]);
		if (gl_env[GL_CONNECTION] < 0) {
			static const char msg[] = "Cannot accept socket.\n";

			put_bytes(msg, (int)sizeof(msg) - 1);
			return 0;
		}
		fork_session(gl_env[GL_CONNECTION], login_timeout);
	}
}
