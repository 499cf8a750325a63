#include <stdint.h>

#include "my.h"
#include "scan.h"

SCAN_NO_ASAN char *my_strcpy(char *dst, const char *src)
{
	if (!dst || !src)
		return dst;
	dst[copy_max(dst, src, PTRDIFF_MAX)] = '\0';
	return dst;
}
