/*
 * Preloaded into the client: the host name "two.test" resolves to two
 * loopback addresses, 127.0.0.1 and then 127.0.0.2, both of which reach a
 * server that listens on every address. Other names go to the real
 * resolver. Each list is made by the real resolver, so the real
 * freeaddrinfo releases it, the two joined into one.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <string.h>

typedef int (*getaddrinfo_fn)(const char *, const char *,
			      const struct addrinfo *, struct addrinfo **);

int getaddrinfo(const char *node, const char *service,
		const struct addrinfo *hints, struct addrinfo **res)
{
	getaddrinfo_fn real = (getaddrinfo_fn)dlsym(RTLD_NEXT, "getaddrinfo");
	struct addrinfo *second = NULL;
	struct addrinfo *last;
	int r;

	if (!real)
		return EAI_FAIL;
	if (!node || strcmp(node, "two.test") != 0)
		return real(node, service, hints, res);
	r = real("127.0.0.1", service, hints, res);
	if (r != 0)
		return r;
	r = real("127.0.0.2", service, hints, &second);
	if (r != 0) {
		freeaddrinfo(*res);
		return r;
	}
	for (last = *res; last->ai_next; last = last->ai_next)
		;
	last->ai_next = second;
	return 0;
}
