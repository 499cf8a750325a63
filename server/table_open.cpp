#include <stdlib.h>
#include <sys/mman.h>

#include "server.h"

struct session_table gl_sessions;

/* The slots are zero pages until used, so a large table costs only what
 * the live sessions touch. They are shared with the sessions, which count
 * the sessions of a proxied client among them. The login bytes are shared
 * with the sessions,
 * which write their own once logged in: the listener counts the
 * connections still logging in without a word from them. */
void table_open(const struct server_limits *limits)
{
	int size = limits->max_sessions > 0 &&
				   limits->max_sessions < SESSION_TABLE_MAX ?
			   limits->max_sessions :
			   SESSION_TABLE_MAX;

	void *slots = mmap(NULL, sizeof(int) * 16 +
					 (size_t)size * sizeof(struct session_slot),
			   PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
			   -1, 0);

	if (slots == MAP_FAILED)
		error_func("Cannot make the table of sessions.\n");
	/* The high mark first, on a line of its own. */
	gl_sessions.shared_high = (volatile int *)slots;
	gl_sessions.slots = (struct session_slot *)((int *)slots + 16);
	gl_sessions.size = size;
	if (limits->max_startups > 0) {
		void *shared = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE,
				    MAP_SHARED | MAP_ANONYMOUS, -1, 0);

		if (shared == MAP_FAILED)
			error_func("Cannot make the table of sessions.\n");
		gl_sessions.logged_in = (volatile unsigned char *)shared;
	}
}
