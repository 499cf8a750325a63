#include <wchar.h>
#include "menu.h"
#include "my.h"

namespace {

/* Draws the character at p (used bytes) through out, a control one (its
 * code control) in notation, an undecodable byte as \xHH. */
void put_char(const char *p, size_t used, int control, int (*out)(int))
{
	if (control >= MENU_RAW_BYTE) {
		control -= MENU_RAW_BYTE;
		out('\\');
		out('x');
		out("0123456789abcdef"[control >> 4]);
		out("0123456789abcdef"[control & 0xf]);
		return;
	}
	if (control >= 0x80) {
		out('M');
		out('-');
		control -= 0x80;
	}
	if (control >= 0) {
		out('^');
		out(control ^ 0x40);
		return;
	}
	for (size_t k = 0; k < used; k++)
		out((unsigned char)p[k]);
}

/* The screen columns before the character that starts at byte at, and,
 * in *end, the columns up to the end of the one that ends at byte last
 * (measured as word_width measures). */
int columns_to(const char *text, size_t left, size_t at, size_t last, int *end)
{
	mbstate_t state = {};
	size_t done = 0;
	int width = 0;
	int start = -1;

	*end = 0;
	while (done < left) {
		size_t used;
		int control;
		int w = char_cells(text + done, left - done, &state, &used,
				   &control);

		if (done == at)
			start = width;
		width += w;
		done += used;
		if (done >= last) {
			*end = width;
			break;
		}
	}
	return start < 0 ? width : start;
}

}

int put_marked(const char *text, int columns, const menu_mark *marks,
	       int count, int (*out)(int), void (*emphasis)(int on))
{
	const char *p = text;
	size_t left = (size_t)my_strlen(text);
	mbstate_t state = {};
	int total = word_width(text);
	bool whole = columns < 0 || total <= columns;
	int width = 0;
	int skip = 0;
	int room;
	int mark = 0;
	bool on = false;

	if (!whole && columns < 1)
		return 0;
	/* A first mark that a cut would hide: the text is scrolled so that
	 * it shows, with the marks after it that fit. */
	if (!whole && count > 0) {
		int first_end;
		int last_end;
		int first = columns_to(text, left, marks[0].at,
				       marks[0].at + marks[0].bytes, &first_end);

		columns_to(text, left, marks[count - 1].at,
			   marks[count - 1].at + marks[count - 1].bytes,
			   &last_end);
		if (first_end > columns - 1 && columns > 2) {
			/* The scroll mark and the cut mark take a column
			 * each; a scroll that reaches the end needs no cut. */
			skip = last_end - (columns - 2);
			if (skip > first)
				skip = first;
			if (skip > total - (columns - 1))
				skip = total - (columns - 1);
			if (skip < 1)
				skip = 1;
		}
	}
	room = columns - 1;
	if (skip > 0) {
		out(MENU_SCROLL_MARK);
		width = 1;
		room = total - skip <= columns - 1 ? columns : columns - 1;
	}
	/* Measured as word_width measures, character by character, so that
	 * a cut never splits a character the terminal would then show as
	 * something else. */
	for (int column = 0; left > 0;) {
		size_t used;
		int control;
		int w = char_cells(p, left, &state, &used, &control);
		size_t at = (size_t)(p - text);
		bool marked;

		while (mark < count && marks[mark].at + marks[mark].bytes <= at)
			mark++;
		marked = mark < count && marks[mark].at <= at;
		if (column >= skip) {
			if (!whole && width + w > room)
				break;
			if (emphasis && marked != on) {
				emphasis(marked);
				on = marked;
			}
			put_char(p, used, control, out);
			width += w;
		}
		column += w;
		p += used;
		left -= used;
	}
	if (on)
		emphasis(0);
	if (whole || left == 0)
		return width;
	out(MENU_CUT_MARK);
	return width + 1;
}
