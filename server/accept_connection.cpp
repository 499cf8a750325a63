#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "server.h"

int accept_connection(int fd)
{
	struct sockaddr_in peer;
	socklen_t len = sizeof(peer);
	int conn;

	do {
		peer = sockaddr_in();
		conn = accept(fd, (struct sockaddr *)&peer, &len);
	} while (conn < 0 && (errno == EINTR || errno == ECONNABORTED));
	return conn;
}
