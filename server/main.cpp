#include <signal.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

namespace {

void watch_sessions(void)
{
	struct sigaction sa = {};

	sa.sa_handler = reap_sessions;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
	sigaction(SIGCHLD, &sa, NULL);
}

/* SIGINT stays blocked across fork until the new session has its own
 * handler: otherwise an interrupt in that window would run the listener's
 * handler in the session, and "Exiting Server." would be written twice. */
void fork_session(int conn)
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
		close(gl_env[0]);
		run_session(conn);
	}
	sigprocmask(SIG_SETMASK, &old, NULL);
	if (pid < 0) {
		close(conn);
		close(gl_env[0]);
		error_func("Error forking.\n");
	}
	/* The session has its own copy; keeping this one would leak a
	 * descriptor per connection until accept fails. */
	close(conn);
}

}

int main(int argc, char **argv)
{
	int port;

	if (argc < 2)
		error_func("Invalid Input: ./server [port]\n");
	port = my_atoi(argv[1]);
	if (port <= 0 || port > 65535)
		error_func("Invalid Input: ./server [port]\n");
	signal(SIGINT, exit_server);
	watch_sessions();
	open_listener(port);
	for (;;) {
		gl_env[1] = accept_connection(gl_env[0]);
		if (gl_env[1] < 0) {
			static const char msg[] = "Cannot accept socket.\n";

			put_bytes(msg, (int)sizeof(msg) - 1);
			return 0;
		}
		fork_session(gl_env[1]);
	}
}
