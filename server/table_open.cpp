#include <stdlib.h>
#include <sys/mman.h>

#include "server.h"

struct session_table gl_sessions;

namespace {

/* The high mark as the listener alone keeps it, when nobody shares it. */
int private_high;

}

/* The slots are zero pages until used, so a large table costs only what
 * the live sessions touch. Behind a balancer they are shared with the
 * sessions, which count the sessions of a proxied client among them
 * (the high mark first, on a line of its own); otherwise they stay the
 * listener's, and its forks copy nothing of them. The login bytes are
 * shared with the sessions, which write their own once logged in: the
 * listener counts the connections still logging in without a word from
 * them. */
void table_open(const struct server_limits *limits, int shared)
{
	int size = limits->max_sessions > 0 &&
				   limits->max_sessions < SESSION_TABLE_MAX ?
			   limits->max_sessions :
			   SESSION_TABLE_MAX;

	if (shared) {
		void *slots = mmap(NULL, sizeof(int) * 16 +
						 (size_t)size * sizeof(struct session_slot),
				   PROT_READ | PROT_WRITE,
				   MAP_SHARED | MAP_ANONYMOUS, -1, 0);

		if (slots == MAP_FAILED)
			error_func("Cannot make the table of sessions.\n");
		gl_sessions.shared_high = (volatile int *)slots;
		gl_sessions.slots = (struct session_slot *)((int *)slots + 16);
	} else {
		gl_sessions.slots = (struct session_slot *)calloc(
			(size_t)size, sizeof(struct session_slot));
		if (!gl_sessions.slots)
			error_func("Cannot make the table of sessions.\n");
		gl_sessions.shared_high = &private_high;
	}
	gl_sessions.size = size;
	if (limits->max_startups > 0) {
		void *shared_bytes = mmap(NULL, (size_t)size,
					  PROT_READ | PROT_WRITE,
					  MAP_SHARED | MAP_ANONYMOUS, -1, 0);

		if (shared_bytes == MAP_FAILED)
			error_func("Cannot make the table of sessions.\n");
		gl_sessions.logged_in = (volatile unsigned char *)shared_bytes;
	}
}
