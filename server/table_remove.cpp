/*
 * Frees the slot of a process.
 */
#include "server.h"

void table_remove(pid_t pid)
{
	struct session_table *t = &gl_sessions;
	struct table_shared *h = t->shared;

	for (int i = 0; i < h->high; i++) {
		if (t->slots[i].pid != pid)
			continue;
		t->slots[i].pid = 0;
		h->live--;
		// With slots 0 and 4 in use, removing 4 takes high from 5 to 1.
		while (h->high > 0 && !t->slots[h->high - 1].pid)
			h->high--;
		return;
	}
}
