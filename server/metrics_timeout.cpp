/*
 * Shortens a poll timeout to the nearest client deadline; a negative timeout, no limit, yields to
 * any deadline.
 */
#include "server.h"

int metrics_timeout(int timeout_ms)
{
	long long now = mono_ms();
	int t = timeout_ms;

	if (gl_metrics.fd < 0)
		return timeout_ms;
	for (const struct metrics_client &c : *gl_metrics.clients) {
		if (c.fd < 0)
			continue;
		long long left = c.deadline - now;
		int ms = left < 0 ? 0 : left > 1000000 ? 1000000 : (int)left;

		if (t < 0 || ms < t)
			t = ms;
	}
	return t;
}
