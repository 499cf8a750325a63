#include "server.h"

/* A log that failed is tried with a line of the server's own, so that a
 * freed disk puts the server back in rotation although no session, with
 * the server out of it, writes; while the log takes writes nothing is
 * written here. */
int log_takes_writes(void)
{
	struct table_shared *h = gl_sessions.shared;

	if (!h || !h->log_failing)
		return 1;
	return server_line("The log takes writes again.\n") == 0;
}
