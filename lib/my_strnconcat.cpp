#include "join.h"
#include "my.h"
#include "scan.h"

/* b is measured only up to the bound, so a short prefix of a long string
 * costs little and b need not be terminated within its first n bytes;
 * a is taken whole, and refused when too long for an int. */
SCAN_NO_ASAN char *my_strnconcat(const char *a, const char *b, int n)
{
	size_t lb = (b && n > 0) ? scan_len_max(b, (size_t)n) : 0;

	if (!a && !b)
		return NULL;
	return join_two(a, a ? measure(a) : 0, b, lb);
}
