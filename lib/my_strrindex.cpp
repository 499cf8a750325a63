#include "my.h"
#include "scan.h"

/* One forward pass that remembers the latest match: a backward scan would
 * need the length first, a second walk over the string. */
SCAN_NO_ASAN int my_strrindex(const char *str, char c)
{
	const char *p;

	if (!str)
		return -1;
	p = scan_last(str, c);
	return p ? (int)(p - str) : -1;
}
