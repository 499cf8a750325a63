/*
 * Walks the links themselves, so an empty list needs no special case.
 */
#include <stddef.h>

#include "list.h"

void append(s_node *node, s_node **head)
{
	if (!node || !head)
		return;
	node->next = NULL;
	while (*head)
		head = &(*head)->next;
	*head = node;
}
