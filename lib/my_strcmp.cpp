#include <stdint.h>

#include "my.h"
#include "scan.h"

/* Compares to the end, however far: a sign cannot overflow, so no length
 * is too long here. */
SCAN_NO_ASAN int my_strcmp(const char *a, const char *b)
{
	if (!a || !b)
		return (a == b) ? 0 : (a ? 1 : -1);
	return scan_compare(a, b, PTRDIFF_MAX);
}
