#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

namespace {

/* The first descriptor that a supervisor hands over. */
const int LISTEN_FDS_START = 3;

/* Whether text is the decimal digits of value, nothing more. */
bool is_number(const char *text, long value)
{
	char digits[24];
	int n = 0;

	if (!text || value < 0)
		return false;
	do {
		digits[n++] = (char)('0' + value % 10);
		value /= 10;
	} while (value);
	for (; n > 0; n--, text++)
		if (*text != digits[n - 1])
			return false;
	return *text == '\0';
}

}

/* LISTEN_PID names the process that the descriptors are for: a child that
 * inherited the variables from it must not take descriptor 3 as its own.
 * Removing them keeps every later process from doing so. */
int activated_listener(void)
{
	int listening = 0;
	int type = 0;
	socklen_t len = sizeof(listening);

	if (!is_number(getenv("LISTEN_PID"), (long)getpid()) ||
	    !is_number(getenv("LISTEN_FDS"), 1))
		return -1;
	unsetenv("LISTEN_PID");
	unsetenv("LISTEN_FDS");
	unsetenv("LISTEN_FDNAMES");
	if (getsockopt(LISTEN_FDS_START, SOL_SOCKET, SO_ACCEPTCONN, &listening,
		       &len) < 0 || !listening)
		error_func("Cannot listen on socket.\n");
	len = sizeof(type);
	if (getsockopt(LISTEN_FDS_START, SOL_SOCKET, SO_TYPE, &type, &len) < 0 ||
	    type != SOCK_STREAM)
		error_func("Cannot listen on socket.\n");
	gl_env[GL_LISTENER] = LISTEN_FDS_START;
	return LISTEN_FDS_START;
}
