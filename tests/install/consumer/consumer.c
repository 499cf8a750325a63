#include <stddef.h>
#include <chatkit/list.h>
#include <chatkit/menu.h>
#include <chatkit/my.h>

/* One routine of each library: the list counts, the library prints, and
 * the menu's terminal layer, with no TERM, names the first capability it
 * lacks and ends with status 1. */
int main(void)
{
	int v[] = { 1, 2, 3 };
	s_node *head = NULL;

	for (int i = 0; i < 3; i++)
		add_elem(&v[i], &head);
	my_str("hello ");
	my_int(count_s_nodes(head));
	my_char('\n');
	while (head)
		remove_node(&head);
	initialize_termcaps();
	return 0;
}
