#include <stddef.h>

#include "my.h"

char *my_strncpy(char *dst, const char *src, int n)
{
	char *d = dst;

	if (!dst)
		return NULL;
	if (src)
		for (; n > 0 && *src; n--)
			*d++ = *src++;
	*d = '\0';
	return dst;
}
