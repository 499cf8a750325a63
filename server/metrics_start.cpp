/*
 * Adopts the listening socket, nonblocking so that accepting ends, with all slots free.
 */
#include <fcntl.h>

#include "server.h"

void metrics_start(int fd)
{
	gl_metrics.fd = fd;
	for (struct metrics_client &c : *gl_metrics.clients)
		c.fd = -1;
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	fcntl(fd, F_SETFD, FD_CLOEXEC);
}
