#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include "menu.h"
#include "my.h"

int add_words(char *text, size_t size, char end_byte)
{
	menu_element *elements;
	char *end = text + size;
	size_t lines = count_lines(text, size, end_byte);
	size_t count = gl_env.elements ? (size_t)gl_env.count : 0;
	size_t words = count;

	if (lines > (size_t)0x7ffffffe - count) {
		errno = ENOMEM;
		return -1;
	}
	if (lines == 0)
		return 0;
	/* Room for every line, empty ones included: the room they do not
	 * take is never touched, so it costs no memory. A large array grows
	 * by remapping its pages, without a copy. */
	size_t room = count + lines;

	/* A first array large enough to be mapped on its own: it then grows
	 * in place or by a remapping, and leaves no copies behind on the
	 * heap as a small one growing a read at a time would. */
	if (!gl_env.elements && room < 8192)
		room = 8192;
	elements = (menu_element *)realloc(gl_env.elements, sizeof *elements * room);
	if (!elements) {
		errno = ENOMEM;
		return -1;
	}
	gl_env.elements = elements;
	for (char *line = text; line < end;) {
		int plain;
		char *stop = cut_line(line, end, end_byte, &plain);

		/* A length must fit an int: a pick would otherwise read a
		 * word by a negative one. */
		if (stop - line > INT_MAX) {
			errno = EOVERFLOW;
			return -1;
		}
		/* A line that starts with a NUL byte is empty as a word. */
		if (*line) {
			menu_element *e = &elements[words++];

			e->text = line;
			e->x = 0;
			e->y = 0;
			e->selected = 0;
			if (plain) {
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
	gl_env.count = (int)words;
	return (int)(words - count);
}
