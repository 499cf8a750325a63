#include <stdlib.h>
#include <termcap.h>
#include "my.h"
#include "program.h"

namespace {

unsigned char lower(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? (unsigned char)(c + ('a' - 'A')) : c;
}

/* Sets the shown words by the search text. Narrowing (a byte added)
 * looks only at the words shown already: a word that lacks the shorter
 * text lacks the longer one too. */
void filter(bool narrowing)
{
	int from = narrowing && gl_view.shown ? gl_view.nshown : gl_env.count;
	int *next;
	int n = 0;

	if (gl_view.search_length == 0) {
		free(gl_view.shown);
		gl_view.shown = NULL;
		gl_view.nshown = gl_env.count;
		return;
	}
	next = (int *)malloc(sizeof *next * (size_t)(from > 0 ? from : 1));
	/* Out of memory, the filter stays as it was: wider, not wrong. */
	if (!next)
		return;
	for (int k = 0; k < from; k++) {
		int i = narrowing && gl_view.shown ? gl_view.shown[k] : k;

		if (search_holds(gl_env.elements[i].text))
			next[n++] = i;
	}
	free(gl_view.shown);
	gl_view.shown = next;
	gl_view.nshown = n;
}

void close_line(void)
{
	gl_view.editing = 0;
	frame_cap(gl_env.vi);
}

/* Takes back the last character: in a multibyte locale, the bytes that
 * continue a UTF-8 character go with it. */
void take_back(void)
{
	int n = gl_view.search_length;

	if (n == 0)
		return;
	n--;
	if (MB_CUR_MAX > 1)
		while (n > 0 && ((unsigned char)gl_view.search[n] & 0xc0) == 0x80)
			n--;
	gl_view.search_length = n;
	gl_view.search[n] = '\0';
}

}

int search_holds(const char *text)
{
	const unsigned char *t = (const unsigned char *)text;
	const unsigned char *s = (const unsigned char *)gl_view.search;
	unsigned char first = lower(s[0]);

	for (; *t; t++) {
		int k;

		if (lower(*t) != first)
			continue;
		for (k = 1; s[k] && lower(t[k]) == lower(s[k]); k++)
			;
		if (!s[k])
			return 1;
	}
	return 0;
}

void search_open(void)
{
	gl_view.editing = 1;
	view_show();
}

void search_key(enum menu_key k, const char *key)
{
	switch (k) {
	case KEY_ENTER:
		close_line();
		view_show();
		return;
	case KEY_UP:
	case KEY_DOWN:
	case KEY_LEFT:
	case KEY_RIGHT:
	case KEY_PAGE_UP:
	case KEY_PAGE_DOWN:
	case KEY_HOME:
	case KEY_END:
		close_line();
		view_show();
		view_key(k);
		return;
	case KEY_ESCAPE:
		close_line();
		gl_view.search_length = 0;
		gl_view.search[0] = '\0';
		filter(false);
		view_refilter();
		return;
	case KEY_BACKSPACE:
		if (gl_view.search_length == 0)
			return;
		take_back();
		filter(false);
		view_refilter();
		return;
	case KEY_NONE:
		return;
	default:
		break;
	}
	/* No word holds a NUL byte, and the search text is a string. */
	if (!key[0] || gl_view.search_length == MENU_SEARCH_MAX)
		return;
	gl_view.search[gl_view.search_length++] = key[0];
	gl_view.search[gl_view.search_length] = '\0';
	filter(true);
	view_refilter();
}

int search_draw(int columns)
{
	if (columns < 1)
		return 0;
	frame_byte('/');
	return 1 + (columns > 1 ? frame_word(gl_view.search, columns - 1) : 0);
}
