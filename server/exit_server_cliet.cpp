/*
 * Ends the process at once from a signal, using only async-signal-safe calls.
 */
#include <unistd.h>

#include "server.h"

void exit_server_cliet(int sig)
{
	(void)sig;
	close(gl_env[GL_CONNECTION]);
	close(gl_env[GL_LISTENER]);
	_exit(1);
}
