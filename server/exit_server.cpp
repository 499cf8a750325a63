#include "server.h"

/* The stop itself needs the listener's loop: it ends the sessions and
 * waits for them, which a handler cannot do. */
void exit_server(int sig)
{
	if (gl_in_session) {
		session_signal(sig);
		return;
	}
	if (!gl_stop)
		gl_stop = sig;
}
