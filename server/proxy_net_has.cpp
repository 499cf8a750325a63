/*
 * Compares only the prefix bits, after reducing an IPv4-mapped IPv6 address to its last four bytes
 * for an IPv4 network.
 */
#include <sys/socket.h>

#include "proxy.h"

namespace {

const unsigned char V4_MAPPED[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };

}

int proxy_net_has(const struct proxy_net *net, int family,
		  const unsigned char *addr)
{
	if (family == AF_INET6 && net->family == AF_INET) {
		for (int i = 0; i < 12; i++)
			if (addr[i] != V4_MAPPED[i])
				return 0;
		addr += 12;
		family = AF_INET;
	}
	if (family != net->family)
		return 0;
	int bits = net->prefix;
	for (int i = 0; bits > 0; i++, bits -= 8) {
		// With prefix 20, two bytes compare whole and the third under 0xf0.
		unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;

		if ((addr[i] ^ net->addr[i]) & mask)
			return 0;
	}
	return 1;
}
