#include <signal.h>
#include <sys/socket.h>

#include "server.h"

volatile sig_atomic_t gl_session_end;

/* Shutting the reading side cannot race with the session's read as a
 * flag alone would: a read that starts after it returns at once. */
void session_signal(int sig)
{
	if (gl_session_end == SESSION_GOES_ON)
		gl_session_end = sig == SIGALRM ? SESSION_IDLE : SESSION_STOPPED;
	shutdown(gl_env[GL_CONNECTION], SHUT_RD);
}
