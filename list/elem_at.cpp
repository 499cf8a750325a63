/*
 * Returns the data at index n, clamped to the first or last node.
 */
#include <stddef.h>

#include "list.h"

void *elem_at(s_node *first, int n)
{
	if (!first)
		return NULL;
	for (; first->next && n > 0; n--)
		first = first->next;
	return first->data;
}
