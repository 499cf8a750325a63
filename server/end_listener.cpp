#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

namespace {

void signal_all(int sig)
{
	for (int i = 0; i < gl_sessions.shared->high; i++)
		if (gl_sessions.slots[i].pid > 0)
			kill(gl_sessions.slots[i].pid, sig);
}

}

/*
 * Every session writes its last entry before the listener writes its own,
 * so the log ends with the listener's line. A session stuck on a log that
 * does not drain is not waited for without end: after STOP_WAIT_MS it is
 * killed, and its entry is lost rather than written after the last line.
 */
void end_listener(const char *last, int status)
{
	long long end = mono_ms() + STOP_WAIT_MS;

	close(gl_env[GL_LISTENER]);
	notify_supervisor("STOPPING=1");
	signal_all(SIGTERM);
	while (gl_sessions.shared->live > 0) {
		long long left = end - mono_ms();

		if (left <= 0)
			break;
		listener_wait(-1, (int)left);
	}
	if (gl_sessions.shared->live > 0) {
		signal_all(SIGKILL);
		while (gl_sessions.shared->live > 0) {
			pid_t pid = waitpid(-1, NULL, 0);

			if (pid < 0)
				break;
			table_remove(pid);
		}
	}
	flush_refusals(1);
	if (last)
		server_line(last);
	_exit(status);
}
