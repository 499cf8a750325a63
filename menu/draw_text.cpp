#include "menu.h"

void draw_text(const char *text)
{
	/* A word is often a file name, and a file name may hold escape
	 * sequences, line breaks or carriage returns: drawn raw, one name
	 * could clear the screen or write over the other words. */
	put_word(text, -1, my_termprint);
}
