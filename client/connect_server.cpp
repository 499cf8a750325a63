#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client.h"

namespace {

void set_port(struct addrinfo *ai, int port)
{
	unsigned short net = htons((unsigned short)port);

	if (ai->ai_family == AF_INET6)
		((struct sockaddr_in6 *)ai->ai_addr)->sin6_port = net;
	else
		((struct sockaddr_in *)ai->ai_addr)->sin_port = net;
}

}

/* A name may stand for several addresses, of both families, and not all
 * of them need to reach the server (a host without IPv6 on its path, a
 * server that listens on IPv4 alone): each is tried in the resolver's
 * order. */
void connect_server(const char *host, int port)
{
	struct addrinfo hints = addrinfo();
	struct addrinfo *list = NULL;
	int made = 0;

	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	if (getaddrinfo(host, NULL, &hints, &list) != 0 || !list)
		error_func("Cannot find host.\n");
	sockfd = -1;
	for (struct addrinfo *ai = list; ai && sockfd < 0; ai = ai->ai_next) {
		if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
			continue;
		sockfd = socket(ai->ai_family, SOCK_STREAM, 0);
		if (sockfd < 0)
			continue;
		made = 1;
		set_port(ai, port);
		if (connect(sockfd, ai->ai_addr, ai->ai_addrlen) < 0) {
			close(sockfd);
			sockfd = -1;
		}
	}
	freeaddrinfo(list);
	if (sockfd < 0)
		error_func(made ? "Cannot connect to host.\n"
				: "Cannot create socket.\n");
}
