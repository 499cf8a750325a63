/*
 * Frees the slot holding pid.
 */
#include "server.h"

void table_remove(pid_t pid)
{
	struct session_table *t = &gl_sessions;

	for (int i = 0; i < t->high; i++) {
		if (t->slots[i].pid != pid)
			continue;
		t->slots[i].pid = 0;
		t->live--;
		// Freeing slot 3 with only slot 0 left lowers high from 4 to 1.
		while (t->high > 0 && !t->slots[t->high - 1].pid)
			t->high--;
		*t->shared_high = t->high;
		return;
	}
}
