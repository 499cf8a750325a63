#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>
#include "menu.h"

wint_t search_fold(const char *p, size_t left, size_t *used)
{
	unsigned char c = (unsigned char)*p;
	mbstate_t state = {};
	wchar_t wc;
	size_t n;

	*used = 1;
	/* A byte below 0x80 is a character of its own in every locale the
	 * menu meets; it is by far the most common, so it skips mbrtowc. */
	if (c < 0x80)
		return towlower(c);
	n = mbrtowc(&wc, p, left, &state);
	if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
		return MENU_FOLD_RAW + c;
	*used = n;
	return towlower((wint_t)wc);
}
