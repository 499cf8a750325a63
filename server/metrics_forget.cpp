#include <unistd.h>

#include "server.h"

/* The record is left as it is: a session never reads it, and writing it
 * would copy its page into every session. */
void metrics_forget(void)
{
	if (gl_metrics.fd < 0)
		return;
	close(gl_metrics.fd);
	for (const struct metrics_client &c : *gl_metrics.clients)
		if (c.fd >= 0)
			close(c.fd);
}
