#include <unistd.h>

#include "server.h"

void metrics_forget(void)
{
	if (gl_metrics.fd < 0)
		return;
	close(gl_metrics.fd);
	gl_metrics.fd = -1;
	for (struct metrics_client &c : gl_metrics.clients)
		if (c.fd >= 0) {
			close(c.fd);
			c.fd = -1;
		}
}
