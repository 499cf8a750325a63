#include <arpa/inet.h>
#include <netinet/in.h>

#include "server.h"

/* inet_pton takes nothing but the address: no spaces, no port, no
 * interface; an IPv6 address may come in the brackets that URLs and
 * most tools put around it. */
int read_address(const char *text, int len, struct sockaddr_storage *addr)
{
	char buf[SESSION_PEER_SIZE];
	struct sockaddr_in *in4 = (struct sockaddr_in *)addr;
	struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)addr;
	int bracketed;

	*addr = sockaddr_storage();
	if (!text || len <= 0)
		return -1;
	bracketed = text[0] == '[';
	if (bracketed) {
		if (len < 2 || text[len - 1] != ']')
			return -1;
		text++;
		len -= 2;
	}
	if (len <= 0 || len >= (int)sizeof(buf))
		return -1;
	for (int i = 0; i < len; i++)
		buf[i] = text[i];
	buf[len] = '\0';
	if (!bracketed && inet_pton(AF_INET, buf, &in4->sin_addr) == 1) {
		in4->sin_family = AF_INET;
		return 0;
	}
	if (inet_pton(AF_INET6, buf, &in6->sin6_addr) == 1) {
		in6->sin6_family = AF_INET6;
		return 0;
	}
	*addr = sockaddr_storage();
	return -1;
}
