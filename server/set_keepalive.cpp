#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "server.h"

namespace {

/* Unanswered probes before TCP gives up; with the interval below they
 * take the second SECONDS. */
const int PROBES = 3;

}

/* The user timeout closes a connection whose own bytes (an "ACK") go
 * unacknowledged, where keepalive does not probe; it too is about twice
 * SECONDS. */
void set_keepalive(int fd, int seconds)
{
	int on = 1;
	int interval = seconds / PROBES > 0 ? seconds / PROBES : 1;
	unsigned int user_ms = (unsigned int)seconds * 2000u;

	if (seconds <= 0)
		return;
	setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
	setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof(seconds));
	setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval));
	setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &PROBES, sizeof(PROBES));
	setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_ms, sizeof(user_ms));
}
