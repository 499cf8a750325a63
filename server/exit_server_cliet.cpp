#include <unistd.h>

#include "server.h"

void exit_server_cliet(int sig)
{
	(void)sig;
	close(gl_env[1]);
	close(gl_env[0]);
	_exit(1);
}
