#include "my.h"
#include "scan.h"

/* Measured before anything is written: a string too long for an int is
 * refused whole rather than copied in part. */
SCAN_NO_ASAN char *my_strcpy(char *dst, const char *src)
{
	if (!dst || !src)
		return dst;
	return copy_str(dst, src);
}
