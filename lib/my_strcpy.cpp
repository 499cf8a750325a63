#include "my.h"
#include "scan.h"

SCAN_NO_ASAN char *my_strcpy(char *dst, const char *src)
{
	if (!dst || !src)
		return dst;
	copy_string(dst, src);
	return dst;
}
