/*
 * Allocates a node that stores the data pointer uncopied; kind is ignored.
 */
#include <stdlib.h>

#include "list.h"

s_node *new_node(void *data, s_node *next, int kind)
{
	s_node *node = (s_node *)malloc(sizeof(*node));

	(void)kind;
	if (!node)
		return NULL;
	node->data = data;
	node->next = next;
	return node;
}
