#include <stddef.h>

#include "my.h"

char *my_strfind(const char *str, char c)
{
	if (!str)
		return NULL;
	for (; *str; str++)
		if (*str == c)
			return (char *)str;
	return NULL;
}
