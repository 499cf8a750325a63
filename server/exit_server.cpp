#include <unistd.h>

#include "server.h"

void exit_server(int sig)
{
	(void)sig;
	server_line("Exiting Server.\n");
	close(gl_env[GL_CONNECTION]);
	close(gl_env[GL_LISTENER]);
	_exit(1);
}
