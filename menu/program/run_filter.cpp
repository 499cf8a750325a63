#include <stdlib.h>
#include <string.h>
#include "program.h"

int run_filter(void)
{
	menu_search search;
	menu_rank *keys;
	menu_element *shown;
	int count;
	int terms;
	int n;

	while (gl_input >= 0)
		if (take_more_words() < 0) {
			fail_words();
			return 1;
		}
	count = gl_env.count;
	keys = (menu_rank *)malloc(sizeof *keys * (size_t)count);
	shown = (menu_element *)malloc(sizeof *shown * (size_t)count);
	if (!keys || !shown ||
	    search_compile_as(&search, gl_options.filter,
			      strlen(gl_options.filter), search_flags()) < 0) {
		free(keys);
		free(shown);
		put_text(2, "menu: out of memory\n");
		return 1;
	}
	/* In the input's order, so that the order needs no sort with
	 * --no-sort. */
	n = score_words(&search, NULL, count, keys, 0);
	terms = search.count;
	search_free(&search);
	if (n == 0) {
		free(keys);
		free(shown);
		return 1;
	}
	/* With no term every word matches alike: the input's order, as the
	 * menu shows it with no query. */
	if (terms > 0)
		rank_sort(keys, n);
	/* The words shown, in their order, become the elements, picked as
	 * if selected in the menu, so that they are written as a choice
	 * is; with -s the first is the one under the cursor. */
	for (int k = 0; k < n; k++) {
		shown[k] = gl_env.elements[rank_element(keys[k])];
		shown[k].selected = !gl_options.single || k == 0;
	}
	free(keys);
	gl_env.elements = shown;
	gl_env.count = n;
	finish(1);
	return 0;
}
