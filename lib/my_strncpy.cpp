#include <stddef.h>

#include "my.h"
#include "scan.h"

SCAN_NO_ASAN char *my_strncpy(char *dst, const char *src, int n)
{
	size_t len = 0;

	if (!dst)
		return NULL;
	if (src && n > 0)
		len = copy_max(dst, src, (size_t)n);
	// copy_max writes no NUL; with len up to n, dst needs n + 1 bytes.
	dst[len] = '\0';
	return dst;
}
