#include <poll.h>
#include <time.h>

#include "server.h"

/* Descriptor 1 is watched for nothing but its errors: a pipe whose reader
 * has gone reports POLLERR, a stream socket or a terminal whose other end
 * has gone POLLHUP; a file never reports either. */
int listener_wait(int fd, int timeout_ms)
{
	struct pollfd fds[2];
	struct timespec t;
	int n = 0;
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
	t.tv_sec = timeout_ms / 1000;
	t.tv_nsec = (long)(timeout_ms % 1000) * 1000000L;
	r = ppoll(fds, (nfds_t)n, timeout_ms < 0 ? NULL : &t, &gl_open_mask);
	if (r <= 0 || fd < 0)
		return 0;
	if (fds[1].revents & (POLLERR | POLLHUP))
		return WAIT_LOG_GONE;
	return fds[0].revents ? WAIT_READY : 0;
}
