#include "my.h"

int my_strlen(const char *str)
{
	const char *p = str;

	if (!str)
		return -1;
	while (*p)
		p++;
	return (int)(p - str);
}
