#include "my.h"
#include "scan.h"

/* One forward pass that remembers the latest match: a backward scan would
 * need the length first, a second walk over the string. */
SCAN_NO_ASAN int my_strrindex(const char *str, char c)
{
	return str ? scan_rindex(str, c) : -1;
}
