#include "my.h"
#include "scan.h"

/* One forward pass that remembers the latest match: a backward scan would
 * need the length first, a second walk over the string. */
SCAN_NO_ASAN int my_strrindex(const char *str, char c)
{
	hit h;

	if (!str)
		return -1;
	h = scan_last(str, c);
	return h.at && h.len < TOO_LONG ? (int)(h.at - str) : -1;
}
