/*
 * Links node in at index n, clamped to the list's two ends.
 */
#include "list.h"
#include "my.h"

void add_node_at(s_node *node, s_node **head, int n)
{
	s_node *prev;

	if (!node || !head)
		return;
	if (n <= 0 || !*head) {
		add_node(node, head);
		return;
	}
	if (n >= count_s_nodes(*head)) {
		append(node, head);
		return;
	}
	prev = *head;
	// With n = 2, one step leaves prev at index 1.
	while (--n > 0) {
		my_str("\n");
		prev = prev->next;
	}
	node->next = prev->next;
	prev->next = node;
}
