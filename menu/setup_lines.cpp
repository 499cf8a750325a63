/*
 * Fills an empty list through add_lines; a zero or negative result leaves it empty again.
 */
#include <stdlib.h>
#include "menu.h"

int setup_lines(char *text, size_t size)
{
	int made;

	gl_env.count = 0;
	gl_env.elements = NULL;
	made = add_lines(text, size);
	if (made <= 0) {
		free(gl_env.elements);
		gl_env.elements = NULL;
		gl_env.count = 0;
	}
	return made;
}
