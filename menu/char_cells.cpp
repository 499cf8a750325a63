#include <stdlib.h>
#include <wchar.h>
#include "menu.h"

int char_cells(const char *p, size_t left, mbstate_t *state, size_t *used,
	       int *control)
{
	unsigned char c = (unsigned char)*p;
	wchar_t wc;
	int w;

	*used = 1;
	*control = -1;
	if (MENU_CONTROL_BYTE(c)) {
		*control = c;
		return 2;
	}
	if (c < 0x80)
		return 1;
	/* The C1 controls: a terminal that takes 8-bit controls acts on
	 * them as on ESC and a letter, so they are shown in notation too. */
	if (MB_CUR_MAX == 1) {
		if (!MENU_C1_CODE(c))
			return 1;
		*control = c;
		return 4;
	}
	*used = mbrtowc(&wc, p, left, state);
	if (*used == (size_t)-1 || *used == (size_t)-2) {
		/* Sent raw, a byte that decodes to nothing is shown as a
		 * replacement mark by one terminal and dropped by another:
		 * a name holding it would pass for a valid one. */
		*state = mbstate_t{};
		*used = 1;
		*control = MENU_RAW_BYTE + c;
		return 4;
	}
	if (MENU_C1_CODE(wc)) {
		*control = (int)wc;
		return 4;
	}
	w = wcwidth(wc);
	return w < 0 ? 1 : w;
}
