#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client.h"

/*
 * A user may take hours over a line: a server that has gone meanwhile
 * must be told then, not when the line is lost to it. Any event on the
 * socket is looked at: an end or a reset is the server's close, while
 * bytes (a late part of an acknowledgement) are no reason to stop.
 */
void await_input(void)
{
	struct pollfd fds[2] = { { 0, POLLIN, 0 }, { sockfd, POLLIN, 0 } };

	for (;;) {
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return;	/* the read that follows says what is wrong */
		}
		if (fds[1].revents) {
			char drop[FRAME_SIZE];
			ssize_t n = recv(sockfd, drop, sizeof(drop), MSG_DONTWAIT);

			if (n == 0 || (n < 0 && errno != EAGAIN &&
				       errno != EWOULDBLOCK && errno != EINTR)) {
				close(sockfd);
				error_func(SERVER_CLOSED);
			}
		}
		if (fds[0].revents)
			return;
	}
}
