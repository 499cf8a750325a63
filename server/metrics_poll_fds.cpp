#include "server.h"

/* The order is metrics_serve's: the listening socket, then each client
 * in use, in the order of the slots. */
int metrics_poll_fds(struct pollfd *fds, int max)
{
	int n = 0;

	if (gl_metrics.fd < 0 || max <= 0)
		return 0;
	fds[n].fd = gl_metrics.fd;
	fds[n].events = POLLIN;
	fds[n].revents = 0;
	n++;
	for (const struct metrics_client &c : *gl_metrics.clients) {
		if (c.fd < 0 || n >= max)
			continue;
		fds[n].fd = c.fd;
		/* Reading the request, and after the reply its end. */
		fds[n].events = c.sent < c.len ? POLLOUT : POLLIN;
		fds[n].revents = 0;
		n++;
	}
	return n;
}
