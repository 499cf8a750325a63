#include "list.h"

/* add_node ignores a NULL node, so a failed allocation leaves the list as
 * it was without a check here. */
void add_elem(void *data, s_node **head)
{
	if (!data || !head)
		return;
	add_node(new_node(data, *head, 0), head);
}
