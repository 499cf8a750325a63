#include <stdlib.h>
#include <wchar.h>
#include "menu.h"
#include "my.h"

int word_width(const char *text)
{
	const char *p = text;
	size_t left = (size_t)my_strlen(text);
	mbstate_t state = {};
	int width = 0;

	/* Counting stops past any window's width, so a huge word can
	 * neither take long nor overflow. */
	while (left > 0 && width <= MENU_WIDTH_MAX) {
		size_t used;
		int control;

		width += char_cells(p, left, &state, &used, &control);
		p += used;
		left -= used;
	}
	return width > MENU_WIDTH_MAX ? MENU_WIDTH_MAX + 1 : width;
}
