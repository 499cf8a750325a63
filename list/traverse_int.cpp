/*
 * Prints the ints on one line; an empty list gives just the newline.
 */
#include "list.h"
#include "my.h"

void traverse_int(const s_node *first)
{
	for (; first; first = first->next) {
		if (first->data)
			print_int(first);
		else
			my_str("NULL");
		my_str(" ");
	}
	my_char('\n');
}
