#include <signal.h>
#include <unistd.h>

#include "server.h"

/* The listening socket goes at once, so that a balancer or a new server
 * can take new users; the descriptor number is forgotten, since a later
 * stop must not close whatever takes it next. A stop (SIGTERM, SIGINT)
 * while sessions drain ends them as it would have at any time. */
void drain_listener(void)
{
	close(gl_env[GL_LISTENER]);
	gl_env[GL_LISTENER] = -1;
	notify_supervisor("STOPPING=1");
	while (gl_sessions.shared->live > 0) {
		title_listener(-1);
		if (gl_stop)
			end_listener("Exiting Server.\n",
				     gl_stop == SIGTERM ? 0 : 1);
		if (gl_asked & ASK_REOPEN) {
			gl_asked &= ~ASK_REOPEN;
			reopen_log();
		}
		listener_wait(-1, flush_refusals(0));
	}
	flush_refusals(1);
	server_line("Exiting Server.\n");
	_exit(0);
}
