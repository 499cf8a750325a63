#include <stdlib.h>
#include <wchar.h>
#include "menu.h"
#include "my.h"

int word_width(const char *text)
{
	const char *p = text;
	size_t left = (size_t)my_strlen(text);
	bool multibyte = MB_CUR_MAX > 1;
	mbstate_t state = {};
	int width = 0;

	/* Counting stops past any window's width, so a huge word can
	 * neither take long nor overflow. */
	while (left > 0 && width <= MENU_WIDTH_MAX) {
		unsigned char c = (unsigned char)*p;
		wchar_t wc;
		size_t used = 1;
		int w = 1;

		if (MENU_CONTROL_BYTE(c)) {
			w = 2;
		} else if (multibyte && c >= 0x80) {
			used = mbrtowc(&wc, p, left, &state);
			if (used == (size_t)-1 || used == (size_t)-2) {
				/* Terminals show one replacement mark for
				 * a byte they cannot decode. */
				state = mbstate_t{};
				used = 1;
			} else {
				w = wcwidth(wc);
				if (w < 0)
					w = 1;
			}
		}
		width += w;
		p += used;
		left -= used;
	}
	return width > MENU_WIDTH_MAX ? MENU_WIDTH_MAX + 1 : width;
}
