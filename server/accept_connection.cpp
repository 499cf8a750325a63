#include <errno.h>
#include <sys/socket.h>

#include "server.h"

namespace {

/* Failures that belong to one connection or to the network, not to the
 * listener: accept(2) lists these as already pending on the new socket,
 * to be treated like EAGAIN, that is retried. */
bool peer_caused(int err)
{
	switch (err) {
	case EINTR:
	case ECONNABORTED:
	case ENETDOWN:
	case EPROTO:
	case ENOPROTOOPT:
	case EHOSTDOWN:
	case ENONET:
	case EHOSTUNREACH:
	case EOPNOTSUPP:
	case ENETUNREACH:
		return true;
	default:
		return false;
	}
}

}

int accept_connection(int fd, struct sockaddr_storage *peer)
{
	socklen_t len;
	int conn;

	do {
		*peer = sockaddr_storage();
		len = sizeof(*peer);
		conn = accept(fd, (struct sockaddr *)peer, &len);
	} while (conn < 0 && peer_caused(errno));
	return conn;
}
