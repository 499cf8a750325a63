#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include "proxy.h"
#include "server.h"

namespace {

/* 1 when fd has bytes (or its end) to read, 0 when the deadline (0: none)
 * passed first. */
int readable(int fd, long long deadline)
{
	struct pollfd p = { fd, POLLIN, 0 };

	for (;;) {
		int wait = -1;

		if (deadline > 0) {
			long long left = deadline - mono_ms();

			if (left <= 0)
				return 0;
			wait = left > 1000000 ? 1000000 : (int)left;
		}
		int r = poll(&p, 1, wait);
		if (r > 0)
			return 1;
		if (r < 0 && errno != EINTR)
			return 1;	/* the recv that follows says why */
	}
}

/* Takes exactly n bytes that are known to be there, or that belong to
 * the header, into buf. */
int take(int fd, unsigned char *buf, int n, long long deadline)
{
	while (n > 0) {
		if (!readable(fd, deadline))
			return PROXY_LATE;
		ssize_t got = recv(fd, buf, (size_t)n, 0);

		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return PROXY_CLOSED;
		buf += got;
		n -= (int)got;
	}
	return PROXY_DONE;
}

int cut(struct proxy_source *src, int result, int have)
{
	src->reason = !have ? NULL :
		      result == PROXY_LATE ? "header not whole in time" :
					     "connection ended inside the header";
	return result;
}

}

/*
 * Only the bytes that the parser has called part of an unfinished header
 * are taken before the answer: once it says where the header ends, that
 * much more is taken, and TLVs past what it needs are read and dropped.
 */
int read_proxy_header(int fd, long long timeout_ms, struct proxy_source *src)
{
	unsigned char buf[PROXY_PARSE_MAX];
	long long deadline = timeout_ms > 0 ? mono_ms() + timeout_ms : 0;
	int have = 0;

	for (;;) {
		if (!readable(fd, deadline))
			return cut(src, PROXY_LATE, have);
		ssize_t n = recv(fd, buf + have, (size_t)(PROXY_PARSE_MAX - have),
				 MSG_PEEK);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return cut(src, PROXY_CLOSED, have);
		int r = proxy_header(buf, have + (int)n, src);

		if (r == PROXY_BAD)
			return r;
		int upto = r == PROXY_MORE ? have + (int)n :
			   src->size < have + (int)n ? src->size : have + (int)n;
		int t = take(fd, buf + have, upto - have, deadline);
		if (t != PROXY_DONE)
			return cut(src, t, 1);
		have = upto;
		if (r == PROXY_MORE)
			continue;
		while (have < src->size) {
			unsigned char drop[PROXY_PARSE_MAX];
			int chunk = src->size - have < PROXY_PARSE_MAX ?
					    src->size - have : PROXY_PARSE_MAX;

			if ((t = take(fd, drop, chunk, deadline)) != PROXY_DONE)
				return cut(src, t, 1);
			have += chunk;
		}
		return PROXY_DONE;
	}
}
