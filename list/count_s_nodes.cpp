/*
 * Counts by walking to NULL, so a cyclic list never ends.
 */
#include "list.h"

int count_s_nodes(const s_node *first)
{
	int n = 0;

	for (; first; first = first->next)
		n++;
	return n;
}
