#include "server.h"

/* A count whose second is not the clock's current one is due, an older
 * one as much as one from a clock that has since been set back. */
int flush_refusals(int all)
{
	struct table_shared *h = gl_sessions.shared;
	long long now;
	unsigned long long second;
	unsigned long long old;

	if (!h)
		return -1;
	now = wall_ms();
	second = (unsigned long long)(now / 1000);
	old = __atomic_load_n(&h->refusals_left_out, __ATOMIC_RELAXED);
	for (;;) {
		unsigned long long at = old >> 32;
		unsigned long long n = old & 0xffffffffULL;

		if (!n)
			return -1;
		if (!all && at == second) {
			long long left = (long long)(second + 1) * 1000 - now;

			return left < 1 ? 1 : left > 1000 ? 1000 : (int)left;
		}
		if (__atomic_compare_exchange_n(&h->refusals_left_out, &old, 0,
						false, __ATOMIC_SEQ_CST,
						__ATOMIC_RELAXED)) {
			tell_left_out(at, n);
			return -1;
		}
	}
}
