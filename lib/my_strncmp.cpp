#include "my.h"
#include "scan.h"

/* Stops at the first difference, the bound or a NUL; bytes read past that
 * point never decide. A NUL decides by length (the shorter string is the
 * lower), not by the signed value of the byte facing it. */
SCAN_NO_ASAN int my_strncmp(const char *a, const char *b, int n)
{
	if (!a || !b)
		return (a == b) ? 0 : (a ? 1 : -1);
	if (n <= 0)
		return 0;
	return scan_compare(a, b, (size_t)n);
}
