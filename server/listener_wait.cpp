#include <poll.h>
#include <time.h>

#include "server.h"

/* Descriptor 1 is watched for nothing but its errors: a pipe whose reader
 * has gone reports POLLERR, a stream socket or a terminal whose other end
 * has gone POLLHUP; a file never reports either. The metrics' sockets are
 * watched in the same wait, and served once it ends, however it ends. */
int listener_wait(int fd, int timeout_ms)
{
	struct pollfd fds[2 + 1 + METRICS_CLIENTS];
	struct timespec t;
	int n = 0;
	int m;
	int r;

	if (fd >= 0) {
		fds[n].fd = fd;
		fds[n].events = POLLIN;
		fds[n].revents = 0;
		n++;
		fds[n].fd = 1;
		fds[n].events = 0;
		fds[n].revents = 0;
		n++;
	}
	m = metrics_poll_fds(fds + n, 1 + METRICS_CLIENTS);
	timeout_ms = metrics_timeout(timeout_ms);
	t.tv_sec = timeout_ms / 1000;
	t.tv_nsec = (long)(timeout_ms % 1000) * 1000000L;
	r = ppoll(fds, (nfds_t)(n + m), timeout_ms < 0 ? NULL : &t,
		  &gl_open_mask);
	metrics_serve(fds + n, m);
	if (r <= 0 || fd < 0)
		return 0;
	if (fds[1].revents & (POLLERR | POLLHUP))
		return WAIT_LOG_GONE;
	return fds[0].revents ? WAIT_READY : 0;
}
