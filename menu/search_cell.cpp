#include <wchar.h>
#include <wctype.h>
#include "menu.h"

namespace {

/* The character at p, or MENU_FOLD_RAW + its first byte when it starts
 * no valid one; its byte count in *used. */
wint_t decode(const char *p, size_t left, size_t *used)
{
	unsigned char c = (unsigned char)*p;
	mbstate_t state = {};
	wchar_t wc;
	size_t n;

	*used = 1;
	/* A byte below 0x80 is a character of its own in every locale the
	 * menu meets; it is by far the most common, so it skips mbrtowc. */
	if (c < 0x80)
		return c;
	n = mbrtowc(&wc, p, left, &state);
	if (n == (size_t)-1 || n == (size_t)-2 || n == 0)
		return MENU_FOLD_RAW + c;
	*used = n;
	return (wint_t)wc;
}

/* Whether the byte c may start a combining mark of U+0300-U+036F in
 * UTF-8, the only ones that compose: every other byte skips the look. */
bool may_start_mark(unsigned char c)
{
	return c == 0xcc || c == 0xcd;
}

}

void search_cell(const char *p, size_t left, menu_cell *cell)
{
	size_t used;
	wint_t c = decode(p, left, &used);

	while (c < MENU_FOLD_RAW && used < left &&
	       may_start_mark((unsigned char)p[used])) {
		size_t more;
		wint_t mark = decode(p + used, left - used, &more);
		wint_t composed = search_compose(c, mark);

		if (!composed)
			break;
		c = composed;
		used += more;
	}
	cell->ch = c;
	/* ASCII letters fold alike in every locale, without a call: they
	 * are most of what is searched. */
	if (c < 0x80)
		cell->fold = MENU_FOLD_ASCII(c);
	else
		cell->fold = c < MENU_FOLD_RAW ? towlower(c) : c;
	cell->bytes = used;
}
