/*
 * Splits the text at the slash, lets inet_pton settle the family, then reads the prefix, which
 * without a slash is the full width. On failure net may already be changed.
 */
#include <arpa/inet.h>
#include <sys/socket.h>

#include "proxy.h"

namespace {

/* Bytes of the longest address text, "ffff:...:255.255.255.255". */
const int ADDR_TEXT_MAX = 45;

}

int proxy_net_parse(const char *text, struct proxy_net *net)
{
	char addr[ADDR_TEXT_MAX + 1];
	int n = 0;

	if (!text)
		return -1;
	for (; text[n] && text[n] != '/'; n++) {
		if (n == ADDR_TEXT_MAX)
			return -1;
		addr[n] = text[n];
	}
	addr[n] = '\0';
	if (inet_pton(AF_INET, addr, net->addr) == 1)
		net->family = AF_INET;
	else if (inet_pton(AF_INET6, addr, net->addr) == 1)
		net->family = AF_INET6;
	else
		return -1;
	int max = net->family == AF_INET ? 32 : 128;
	net->prefix = max;
	if (!text[n])
		return 0;
	const char *digits = text + n + 1;
	if (!*digits)
		return -1;
	net->prefix = 0;
	for (; *digits; digits++) {
		if (*digits < '0' || *digits > '9')
			return -1;
		net->prefix = net->prefix * 10 + (*digits - '0');
		// Checking after each digit keeps the product small, so endless digits cannot overflow;
		// "/33" on IPv4 stops here.
		if (net->prefix > max)
			return -1;
	}
	return 0;
}
