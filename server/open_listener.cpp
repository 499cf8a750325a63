#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

namespace {

/* One socket for both families: an IPv6 socket that also takes IPv4
 * peers, as mapped addresses, whatever the system's default for that is.
 * A host without IPv6 cannot make the socket and gets IPv4 alone. */
int socket_any(int port, struct sockaddr_storage *addr, socklen_t *len)
{
	int fd = socket(AF_INET6, SOCK_STREAM, 0);
	int off = 0;

	*addr = sockaddr_storage();
	if (fd >= 0) {
		struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)addr;

		setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
		in6->sin6_family = AF_INET6;
		in6->sin6_port = htons((unsigned short)port);
		in6->sin6_addr = in6addr_any;
		*len = sizeof(*in6);
		return fd;
	}
	struct sockaddr_in *in4 = (struct sockaddr_in *)addr;

	in4->sin_family = AF_INET;
	in4->sin_port = htons((unsigned short)port);
	in4->sin_addr.s_addr = htonl(INADDR_ANY);
	*len = sizeof(*in4);
	return socket(AF_INET, SOCK_STREAM, 0);
}

}

int open_listener(int port)
{
	struct sockaddr_storage addr;
	socklen_t len;
	int on = 1;

	gl_env[GL_LISTENER] = socket_any(port, &addr, &len);
	if (gl_env[GL_LISTENER] < 0)
		error_func("Cannot create socket.\n");
	/* Connections of an earlier server on this port may linger in
	 * TIME_WAIT for a minute; they must not keep a restarted server from
	 * its port. A socket that still listens there does. */
	setsockopt(gl_env[GL_LISTENER], SOL_SOCKET, SO_REUSEADDR, &on,
		   sizeof(on));
	if (bind(gl_env[GL_LISTENER], (struct sockaddr *)&addr, len) < 0) {
		close(gl_env[GL_LISTENER]);
		error_func("Cannot bind socket.\n");
	}
	/* A burst of connections must wait in the queue, not be dropped,
	 * while the listener is busy forking. */
	if (listen(gl_env[GL_LISTENER], SOMAXCONN) < 0) {
		close(gl_env[GL_LISTENER]);
		error_func("Cannot listen on socket.\n");
	}
	return gl_env[GL_LISTENER];
}
