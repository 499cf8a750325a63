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

}

int put_word(const char *text, int columns, int (*out)(int))
{
	const char *p = text;
	size_t left = (size_t)my_strlen(text);
	mbstate_t state = {};
	bool whole = columns < 0 || word_width(text) <= columns;
	int width = 0;

	if (!whole && columns < 1)
		return 0;
	/* Measured as word_width measures, character by character, so that
	 * a cut never splits a character the terminal would then show as
	 * something else. */
	while (left > 0) {
		size_t used;
		int control;
		int w = char_cells(p, left, &state, &used, &control);

		if (!whole && width + w > columns - 1)
			break;
		put_char(p, used, control, out);
		width += w;
		p += used;
		left -= used;
	}
	if (whole)
		return width;
	out(MENU_CUT_MARK);
	return width + 1;
}
