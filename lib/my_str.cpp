/*
 * Writes a string bytewise through my_char; NULL, like "", prints nothing.
 */
#include "my.h"

void my_str(const char *str)
{
	if (!str)
		return;
	for (; *str; str++)
		my_char(*str);
}
