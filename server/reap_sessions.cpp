#include <errno.h>
#include <sys/wait.h>

#include "server.h"

/* One SIGCHLD may stand for several ended sessions, hence the loop; errno
 * is kept because the handler can interrupt the listener between a failed
 * accept and its test of errno. */
void reap_sessions(int sig)
{
	int saved = errno;

	(void)sig;
	while (waitpid(-1, NULL, WNOHANG) > 0)
		;
	errno = saved;
}
