#include <stdlib.h>
#include <wchar.h>
#include "menu.h"
#include "my.h"

int draw_cut(const char *text, int columns)
{
	const char *p = text;
	size_t left;
	mbstate_t state = {};
	int width = word_width(text);

	if (columns < 1)
		return 0;
	if (width <= columns) {
		draw_text(text);
		return width;
	}
	width = 0;
	left = (size_t)my_strlen(text);
	/* Measured as word_width measures, character by character, so that
	 * the cut never splits a character the terminal would then show as
	 * something else. */
	for (;;) {
		unsigned char c = (unsigned char)*p;
		size_t used;
		int w = char_cells(p, left, &state, &used);

		if (width + w > columns - 1)
			break;
		if (MENU_CONTROL_BYTE(c)) {
			my_char('^');
			my_char((char)(c ^ 0x40));
		} else {
			for (size_t k = 0; k < used; k++)
				my_char(p[k]);
		}
		width += w;
		p += used;
		left -= used;
	}
	my_char(MENU_CUT_MARK);
	return width + 1;
}
