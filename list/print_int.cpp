/*
 * Reads data as an int; a NULL node or data prints nothing.
 */
#include "list.h"
#include "my.h"

void print_int(const s_node *node)
{
	if (node && node->data)
		my_int(*(const int *)node->data);
}
