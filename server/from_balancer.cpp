/*
 * An empty proxy-from list admits every peer; otherwise one of its networks must hold the peer's
 * address.
 */
#include "server.h"

bool from_balancer(const struct server_options *o,
		   const struct sockaddr_storage *peer)
{
	return !o->proxy_from_count ||
	       in_networks(o->proxy_from, o->proxy_from_count, peer);
}
