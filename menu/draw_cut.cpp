/*
 * Returns early below 1, so the -1 that draw_text uses never reaches put_word from here.
 */
#include "menu.h"

int draw_cut(const char *text, int columns)
{
	if (columns < 1)
		return 0;
	return put_word(text, columns, my_termprint);
}
