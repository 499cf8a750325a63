#include "server.h"

namespace {

const unsigned long long COUNT_MASK = 0xffffffffULL;

/* A count of an earlier second that is still waiting is told by whoever
 * replaces it, so that none is lost and none is told twice. */
void leave_out(struct table_shared *h, unsigned long long second)
{
	unsigned long long old = __atomic_load_n(&h->refusals_left_out,
						 __ATOMIC_RELAXED);

	for (;;) {
		unsigned long long at = old >> 32;
		unsigned long long n = old & COUNT_MASK;
		unsigned long long next = n && at >= second ?
						  old + 1 :
						  (second << 32) | 1;

		if (__atomic_compare_exchange_n(&h->refusals_left_out, &old,
						next, false, __ATOMIC_SEQ_CST,
						__ATOMIC_RELAXED)) {
			if (n && at < second)
				tell_left_out(at, n);
			return;
		}
	}
}

}

/* The window is the wall clock's second, the same in every process; a
 * process whose clock reading is older than the window counts in it. */
int refusal_admit(void)
{
	struct table_shared *h = gl_sessions.shared;
	unsigned long long second;
	unsigned long long old;

	if (!h)
		return 1;
	second = (unsigned long long)(wall_ms() / 1000);
	old = __atomic_load_n(&h->refusal_window, __ATOMIC_RELAXED);
	for (;;) {
		unsigned long long at = old >> 8;
		unsigned long long next;

		if (at < second) {
			next = (second << 8) | 1;
		} else if ((old & 0xff) < REFUSALS_LOGGED) {
			next = old + 1;
		} else {
			leave_out(h, at);
			return 0;
		}
		if (__atomic_compare_exchange_n(&h->refusal_window, &old, next,
						false, __ATOMIC_SEQ_CST,
						__ATOMIC_RELAXED))
			break;
	}
	flush_refusals(0);
	return 1;
}
