#include <stdlib.h>
#include <wchar.h>
#include "menu.h"

int char_cells(const char *p, size_t left, mbstate_t *state, size_t *used)
{
	unsigned char c = (unsigned char)*p;
	wchar_t wc;
	int w;

	*used = 1;
	if (MENU_CONTROL_BYTE(c))
		return 2;
	if (c < 0x80 || MB_CUR_MAX == 1)
		return 1;
	*used = mbrtowc(&wc, p, left, state);
	if (*used == (size_t)-1 || *used == (size_t)-2) {
		/* Terminals show one replacement mark for a byte they cannot
		 * decode. */
		*state = mbstate_t{};
		*used = 1;
		return 1;
	}
	w = wcwidth(wc);
	return w < 0 ? 1 : w;
}
