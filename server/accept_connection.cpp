#include <errno.h>
#include <sys/socket.h>

#include "server.h"

int accept_connection(int fd)
{
	struct sockaddr_storage peer;
	socklen_t len;
	int conn;

	do {
		peer = sockaddr_storage();
		len = sizeof(peer);
		conn = accept(fd, (struct sockaddr *)&peer, &len);
	} while (conn < 0 && (errno == EINTR || errno == ECONNABORTED));
	return conn;
}
