/*
 * Claims the first free slot, one whose pid is 0, or returns -1.
 */
#include "server.h"

int table_add(pid_t pid, const struct session_slot *probe)
{
	struct session_table *t = &gl_sessions;
	struct table_shared *h = t->shared;

	for (int i = 0; i < h->size; i++) {
		if (t->slots[i].pid)
			continue;
		// The copy overwrites pid too, so pid is set after it.
		t->slots[i] = *probe;
		t->slots[i].pid = pid;
		t->logged_in[i] = 0;
		if (i >= h->high)
			h->high = i + 1;
		h->live++;
		return i;
	}
	return -1;
}
