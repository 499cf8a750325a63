/*
 * Splits text at newlines into elements that point into text, which must outlive them.
 */
#include "menu.h"

int add_lines(char *text, size_t size)
{
	return add_words(text, size, '\n');
}
