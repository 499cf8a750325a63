/*
 * Draws a word without marks, so a cut always keeps its start.
 */
#include "menu.h"

int put_word(const char *text, int columns, int (*out)(int))
{
	return put_marked(text, columns, NULL, 0, out, NULL);
}
