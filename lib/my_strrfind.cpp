#include <stddef.h>

#include "my.h"

char *my_strrfind(const char *str, char c)
{
	const char *last = NULL;

	if (!str)
		return NULL;
	for (; *str; str++)
		if (*str == c)
			last = str;
	return (char *)last;
}
