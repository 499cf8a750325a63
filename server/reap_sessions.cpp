#include <errno.h>
#include <sys/wait.h>

#include "server.h"

/* One SIGCHLD may stand for several ended sessions, hence the loop; errno
 * is kept for whatever the handler interrupted. */
void reap_sessions(int sig)
{
	int saved = errno;
	pid_t pid;

	(void)sig;
	while ((pid = waitpid(-1, NULL, WNOHANG)) > 0)
		table_remove(pid);
	errno = saved;
}
