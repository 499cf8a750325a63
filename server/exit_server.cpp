#include <unistd.h>

#include "server.h"

/* The stop itself needs the listener's loop: it ends the sessions and
 * waits for them, which a handler cannot do. */
void exit_server(int sig)
{
	if (getpid() != gl_listener_pid) {
		session_signal(sig);
		return;
	}
	if (!gl_stop)
		gl_stop = sig;
}
