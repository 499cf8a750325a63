#include <unistd.h>

#include "server.h"

/* A peer that never logs in has said nothing worth a line in the log. */
void exit_login_wait(int sig)
{
	(void)sig;
	close(gl_env[GL_CONNECTION]);
	_exit(0);
}
