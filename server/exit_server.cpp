#include <unistd.h>

#include "server.h"

void exit_server(int sig)
{
	static const char msg[] = "Exiting Server.\n";

	(void)sig;
	put_bytes(msg, (int)sizeof(msg) - 1);
	close(gl_env[GL_CONNECTION]);
	close(gl_env[GL_LISTENER]);
	_exit(1);
}
