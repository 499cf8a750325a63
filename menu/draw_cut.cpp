#include <stdlib.h>
#include <wchar.h>
#include "menu.h"
#include "my.h"

int draw_cut(const char *text, int columns)
{
	const char *p = text;
	size_t left;
	bool multibyte = MB_CUR_MAX > 1;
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
		wchar_t wc;
		size_t used = 1;
		int w = 1;

		if (MENU_CONTROL_BYTE(c)) {
			w = 2;
		} else if (multibyte && c >= 0x80) {
			used = mbrtowc(&wc, p, left, &state);
			if (used == (size_t)-1 || used == (size_t)-2) {
				state = mbstate_t{};
				used = 1;
			} else {
				w = wcwidth(wc);
				if (w < 0)
					w = 1;
			}
		}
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
