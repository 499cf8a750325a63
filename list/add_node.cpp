/*
 * Pushes a caller-supplied node on the front, in constant time.
 */
#include "list.h"

void add_node(s_node *node, s_node **head)
{
	if (!node || !head)
		return;
	node->next = *head;
	*head = node;
}
