#include <sys/random.h>
#include <time.h>

#include "server.h"

namespace {

/* From the kernel, into the caller's stack: a generator whose state the
 * listener wrote after each fork would cost every session a copied page.
 * The clock stands in where the kernel has nothing to give. */
unsigned draw_roll(void)
{
	unsigned v;

	if (getrandom(&v, sizeof(v), GRND_NONBLOCK) != (ssize_t)sizeof(v)) {
		struct timespec t;

		clock_gettime(CLOCK_MONOTONIC, &t);
		v = (unsigned)t.tv_nsec;
	}
	return v % 100;
}

bool same_key(const struct session_slot *a, const struct session_slot *b)
{
	if (a->family != b->family)
		return false;
	for (int i = 0; i < 8; i++)
		if (a->key[i] != b->key[i])
			return false;
	return true;
}

}

/* One walk over the live slots counts both the peer's sessions and the
 * connections still logging in; with no per-address or start-up limit
 * there is nothing to count. */
const char *table_refusal(const struct server_limits *limits,
			  const struct session_slot *probe, unsigned *roll,
			  int *max)
{
	const struct session_table *t = &gl_sessions;
	const struct table_shared *h = t->shared;
	int same = 0;
	int starting = 0;

	if (h->live >= h->size) {
		*max = h->size;
		return "max-sessions";
	}
	if (limits->max_per_address <= 0 && limits->max_startups <= 0)
		return NULL;
	for (int i = 0; i < h->high; i++) {
		if (!t->slots[i].pid)
			continue;
		if (same_key(&t->slots[i], probe) &&
		    t->logged_in[i] != SLOT_LEAVING)
			same++;
		if (!t->logged_in[i])
			starting++;
	}
	if (limits->max_per_address > 0 && same >= limits->max_per_address) {
		*max = limits->max_per_address;
		return "max-per-address";
	}
	if (limits->max_startups > 0 && starting >= limits->startups_full) {
		*max = limits->max_startups;
		return "max-startups";
	}
	if (limits->max_startups > 0 && starting >= limits->max_startups &&
	    *roll == NO_ROLL)
		*roll = draw_roll();
	if (*roll != NO_ROLL && startup_drop(limits, starting, *roll)) {
		*max = limits->max_startups;
		return "max-startups";
	}
	return NULL;
}
