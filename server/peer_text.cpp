#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "server.h"

static_assert(SESSION_PEER_SIZE >= INET6_ADDRSTRLEN, "room for any address");

namespace {

/* The four bytes at a in dotted decimal. Written out here because
 * inet_ntop formats with the stdio machinery, whose first use dirties
 * pages of its own in each session (8 kB of its memory). */
void ipv4_text(const unsigned char *a, char *text)
{
	int n = 0;

	for (int i = 0; i < 4; i++) {
		unsigned v = a[i];

		if (i)
			text[n++] = '.';
		if (v >= 100)
			text[n++] = (char)('0' + v / 100);
		if (v >= 10)
			text[n++] = (char)('0' + v / 10 % 10);
		text[n++] = (char)('0' + v % 10);
	}
	text[n] = '\0';
}

}

/* The listening socket takes IPv4 peers as mapped IPv6 addresses; the
 * operator knows them by their IPv4 form. */
int peer_text(const struct sockaddr_storage *addr, char *text, int *port)
{
	text[0] = '\0';
	*port = 0;
	if (addr->ss_family == AF_INET) {
		const struct sockaddr_in *in4 = (const struct sockaddr_in *)addr;

		*port = ntohs(in4->sin_port);
		ipv4_text((const unsigned char *)&in4->sin_addr, text);
		return 0;
	}
	if (addr->ss_family != AF_INET6)
		return -1;
	const struct sockaddr_in6 *in6 = (const struct sockaddr_in6 *)addr;

	*port = ntohs(in6->sin6_port);
	if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
		ipv4_text(&in6->sin6_addr.s6_addr[12], text);
		return 0;
	}
	if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, SESSION_PEER_SIZE)) {
		text[0] = '\0';
		*port = 0;
		return -1;
	}
	return 0;
}
