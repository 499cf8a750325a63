/*
 * Unlinks and frees the first node, handing its data to the caller.
 */
#include <stdlib.h>

#include "list.h"

void *remove_node(s_node **head)
{
	s_node *first;
	void *data;

	if (!head || !*head)
		return NULL;
	first = *head;
	data = first->data;
	*head = first->next;
	free(first);
	return data;
}
