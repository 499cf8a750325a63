#include <string.h>
#include "program.h"

int run_filter(void)
{
	menu_search search;
	int shown = 0;

	while (gl_input >= 0)
		if (take_more_words() < 0) {
			fail_words();
			return 1;
		}
	if (search_compile(&search, gl_options.filter,
			   strlen(gl_options.filter)) < 0) {
		put_text(2, "menu: out of memory\n");
		return 1;
	}
	/* The words the filter shows are picked, as if selected in the
	 * menu, so that they are written as a choice is; with -s the first
	 * is the one under the cursor. */
	for (int i = 0; i < gl_env.count; i++) {
		menu_element *e = &gl_env.elements[i];
		const char *text = search_text(i);

		e->selected = (!gl_options.single || shown == 0) &&
			      search_match(&search, text, strlen(text));
		shown += e->selected;
	}
	search_free(&search);
	if (shown == 0)
		return 1;
	finish(1);
	return 0;
}
