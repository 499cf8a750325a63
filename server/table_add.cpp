/*
 * Puts a session in the lowest free slot; -1 means full.
 */
#include "server.h"

int table_add(pid_t pid, const struct session_slot *probe)
{
	struct session_table *t = &gl_sessions;

	for (int i = 0; i < t->size; i++) {
		if (t->slots[i].pid)
			continue;
		t->slots[i] = *probe;
		// The copy above overwrites pid, so it is set afterwards.
		t->slots[i].pid = pid;
		if (t->logged_in)
			t->logged_in[i] = 0;
		if (i >= t->high)
			t->high = i + 1;
		*t->shared_high = t->high;
		t->live++;
		return i;
	}
	return -1;
}
