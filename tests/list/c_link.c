/* Built and linked as C: the archives must link without a C++ runtime. */
#include <stdlib.h>

#include "list.h"
#include "my.h"

int main(void)
{
	static int values[] = {3, -1, 2};
	s_node *list = NULL;
	char **words;
	char *joined;
	int i;

	/* Each value goes to the front, so the list reads 2, -1, 3. The NULL payload then goes in
	   before the 3, which stays last and is what position 99 yields for the dereference. */
	for (i = 0; i < 3; i++)
		add_elem(&values[i], &list);
	add_node_at(new_node(NULL, NULL, 0), &list, 2);
	traverse_int(list);
	my_int(count_s_nodes(list));
	my_char(' ');
	my_int(*(int *)elem_at(list, 99));
	my_char('\n');
	while (list)
		remove_node(&list);

	/* The \r is no separator and stays with "from": the joined string has 14 bytes, its block 15. */
	words = my_str2vect("\t  linked \n from\r\n C ");
	if (!words)
		return 1;
	joined = my_vect2str(words);
	my_str(joined);
	my_char('\n');
	my_int(my_strlen(joined));
	my_char(' ');
	my_int(my_vect_size(words));
	my_char('\n');
	free(joined);
	for (i = 0; words[i]; i++)
		free(words[i]);
	free(words);
	return 0;
}
