#include <stdlib.h>
#include "menu.h"
#include "my.h"

namespace {

/* The bytes that take one column each in every locale and need no
 * caret: most words are made of nothing else, and their width is their
 * length. */
bool plain(unsigned char c)
{
	return (unsigned char)(c - 0x20) < 0x5f;
}

}

int setup_lines(char *text, size_t size)
{
	menu_element *elements;
	char *end = text + size;
	size_t lines = 1;
	size_t words = 0;

	gl_env.count = 0;
	gl_env.elements = NULL;
	/* Room for every line, empty ones included: the room they do not
	 * take is never touched, so it costs no memory. */
	for (size_t i = 0; i < size; i++)
		lines += text[i] == '\n';
	if (lines > (size_t)0x7ffffffe)
		return -1;
	elements = (menu_element *)malloc(sizeof *elements * lines);
	if (!elements)
		return -1;
	for (char *line = text; line < end;) {
		char *p = line;
		char *stop;

		while (p < end && plain((unsigned char)*p))
			p++;
		stop = p;
		while (stop < end && *stop != '\n')
			stop++;
		*stop = '\0';
		/* A line that starts with a NUL byte is empty as a word. */
		if (*line) {
			menu_element *e = &elements[words++];

			e->text = line;
			e->x = 0;
			e->y = 0;
			e->selected = 0;
			if (p == stop) {
				e->length = (int)(stop - line);
				e->width = e->length > MENU_WIDTH_MAX
						   ? MENU_WIDTH_MAX + 1
						   : e->length;
			} else {
				e->length = my_strlen(line);
				e->width = word_width(line);
			}
		}
		line = stop + 1;
	}
	if (words == 0) {
		free(elements);
		return 0;
	}
	gl_env.count = (int)words;
	gl_env.elements = elements;
	return (int)words;
}
