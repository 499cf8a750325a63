#include <netinet/in.h>

#include "server.h"

/* An IPv6 host owns its /64 and can pick any address in it; counting
 * whole addresses would give it as many slots as it likes. A mapped IPv4
 * peer is an IPv4 host. */
void table_key(const struct sockaddr_storage *addr, struct session_slot *slot)
{
	const unsigned char *bytes;
	int n;

	for (int i = 0; i < 8; i++)
		slot->key[i] = 0;
	if (addr->ss_family == AF_INET) {
		bytes = (const unsigned char *)&((const struct sockaddr_in *)addr)
				->sin_addr;
		n = 4;
		slot->family = AF_INET;
	} else {
		const struct in6_addr *a6 =
			&((const struct sockaddr_in6 *)addr)->sin6_addr;

		if (IN6_IS_ADDR_V4MAPPED(a6)) {
			bytes = a6->s6_addr + 12;
			n = 4;
			slot->family = AF_INET;
		} else {
			bytes = a6->s6_addr;
			n = 8;
			slot->family = AF_INET6;
		}
	}
	for (int i = 0; i < n; i++)
		slot->key[i] = bytes[i];
}
