/*
 * Tells whether a peer's address lies in one of the given networks, trying them in order until one
 * matches.
 */
#include <netinet/in.h>

#include "proxy.h"
#include "server.h"

bool in_networks(const struct proxy_net *nets, int count,
		 const struct sockaddr_storage *peer)
{
	const unsigned char *addr;
	int family = peer->ss_family;

	// The family goes along with addr, since the bare bytes do not tell 4 from 16.
	if (family == AF_INET)
		addr = (const unsigned char *)&((const struct sockaddr_in *)peer)->sin_addr;
	else if (family == AF_INET6)
		addr = ((const struct sockaddr_in6 *)peer)->sin6_addr.s6_addr;
	else
		return false;
	for (int i = 0; i < count; i++)
		if (proxy_net_has(&nets[i], family, addr))
			return true;
	// Also the answer for a count of 0, so from_balancer tests for an empty list first.
	return false;
}
