/*
 * Writes '0' through '9' through my_char, without a newline.
 */
#include "my.h"

void my_digits(void)
{
	for (char c = '0'; c <= '9'; c++)
		my_char(c);
}
