#include "my.h"

char *my_strcpy(char *dst, const char *src)
{
	char *d = dst;

	if (!dst || !src)
		return dst;
	while ((*d++ = *src++))
		;
	return dst;
}
