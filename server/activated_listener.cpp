#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

/* The first descriptor that a supervisor hands over. */
static const int LISTEN_FDS_START = 3;

static const char not_listening[] =
	"the handed descriptor 3 is not a listening stream socket";

/* LISTEN_PID names the process that the descriptors are for: a child that
 * inherited the variables from it must not take descriptor 3 as its own.
 * Removing them keeps every later process from doing so. */
int activated_listener(void)
{
	long long pid = read_decimal(getenv("LISTEN_PID"), INT_MAX);
	long long fds = read_decimal(getenv("LISTEN_FDS"), INT_MAX);
	int listening = 0;
	int type = 0;
	socklen_t len = sizeof(listening);

	if (pid != (long long)getpid() || fds < 0)
		return -1;
	unsetenv("LISTEN_PID");
	unsetenv("LISTEN_FDS");
	unsetenv("LISTEN_FDNAMES");
	if (fds == 0)
		return -1;
	if (fds > 1)
		start_failure("Cannot serve more than one handed socket.\n",
			      "more than one socket handed over (LISTEN_FDS)",
			      0);
	if (getsockopt(LISTEN_FDS_START, SOL_SOCKET, SO_ACCEPTCONN, &listening,
		       &len) < 0 || !listening)
		start_failure("Cannot listen on socket.\n", not_listening, 0);
	len = sizeof(type);
	if (getsockopt(LISTEN_FDS_START, SOL_SOCKET, SO_TYPE, &type, &len) < 0 ||
	    type != SOCK_STREAM)
		start_failure("Cannot listen on socket.\n", not_listening, 0);
	gl_env[GL_LISTENER] = LISTEN_FDS_START;
	return LISTEN_FDS_START;
}
