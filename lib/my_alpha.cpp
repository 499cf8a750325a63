/*
 * Writes 'A' through 'Z' through my_char, one call per letter, without a newline.
 */
#include "my.h"

void my_alpha(void)
{
	for (char c = 'A'; c <= 'Z'; c++)
		my_char(c);
}
