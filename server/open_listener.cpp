#include <errno.h>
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

/* The one address asked for, of its own family. */
int socket_at(const struct sockaddr_storage *address, int port,
	      struct sockaddr_storage *addr, socklen_t *len)
{
	int fd = socket(address->ss_family, SOCK_STREAM, 0);
	int on = 1;

	*addr = *address;
	if (address->ss_family == AF_INET6) {
		((struct sockaddr_in6 *)addr)->sin6_port =
			htons((unsigned short)port);
		*len = sizeof(struct sockaddr_in6);
		if (fd >= 0)
			setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on,
				   sizeof(on));
	} else {
		((struct sockaddr_in *)addr)->sin_port =
			htons((unsigned short)port);
		*len = sizeof(struct sockaddr_in);
	}
	return fd;
}

/* "cannot bind to 192.0.2.7 port 4242", the address left out when the
 * server listens on all of them; "the metrics" named when it is theirs. */
[[noreturn]] void fail(int fd, int metrics, const char *line,
		       const char *verb, const struct sockaddr_storage *address,
		       int port)
{
	int err = errno;
	struct session_out out;
	char text[SESSION_PEER_SIZE];
	int ignored;

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_add(&out, verb);
	if (metrics)
		line_add(&out, " the metrics at");
	if (address) {
		peer_text(address, text, &ignored);
		line_add(&out, " ");
		line_add(&out, text);
	}
	line_add(&out, " port ");
	line_int(&out, port);
	out.line[out.len] = '\0';
	if (fd >= 0)
		close(fd);
	start_failure(line, out.line, err);
}

}

int open_socket(int port, const struct sockaddr_storage *address, int metrics)
{
	struct sockaddr_storage addr;
	socklen_t len;
	int on = 1;
	int fd = address ? socket_at(address, port, &addr, &len) :
			   socket_any(port, &addr, &len);

	if (fd < 0)
		fail(fd, metrics, "Cannot create socket.\n",
		     "cannot make a socket for", address, port);
	/* Connections of an earlier server on this port may linger in
	 * TIME_WAIT for a minute; they must not keep a restarted server from
	 * its port. A socket that still listens there does. */
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	if (bind(fd, (struct sockaddr *)&addr, len) < 0)
		fail(fd, metrics, "Cannot bind socket.\n", "cannot bind to",
		     address, port);
	/* A burst of connections must wait in the queue, not be dropped,
	 * while the listener is busy forking. */
	if (listen(fd, SOMAXCONN) < 0)
		fail(fd, metrics, "Cannot listen on socket.\n",
		     "cannot listen on", address, port);
	return fd;
}

int open_listener(int port, const struct sockaddr_storage *address)
{
	gl_env[GL_LISTENER] = open_socket(port, address, 0);
	return gl_env[GL_LISTENER];
}
