#include <signal.h>
#include <unistd.h>

#include "server.h"

/* Only a bit is set: the work (an exec, a wait, an open) needs the
 * listener's loop, never a handler that may have interrupted it. */
void listener_signal(int sig)
{
	if (getpid() != gl_listener_pid)
		return;
	if (sig == SIGHUP)
		gl_asked |= ASK_RELOAD;
	else if (sig == SIGQUIT)
		gl_asked |= ASK_GRACEFUL;
	else if (sig == SIGUSR1)
		gl_asked |= ASK_REOPEN;
}
