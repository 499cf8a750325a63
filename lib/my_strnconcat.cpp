#include <stdlib.h>

#include "my.h"
#include "scan.h"

/* b is measured only up to the bound, so a short prefix of a long string
 * costs little and b need not be terminated within its first n bytes. */
SCAN_NO_ASAN char *my_strnconcat(const char *a, const char *b, int n)
{
	size_t la = a ? (size_t)my_strlen(a) : 0;
	size_t lb = (b && n > 0) ? scan_len_max(b, (size_t)n) : 0;
	char *res;

	if (!a && !b)
		return NULL;
	res = (char *)malloc(la + lb + 1);
	if (!res)
		return NULL;
	copy_bytes(res, a, la);
	copy_bytes(res + la, b, lb);
	res[la + lb] = '\0';
	return res;
}
