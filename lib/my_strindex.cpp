#include "my.h"
#include "scan.h"

/* One pass that stops at the byte or the NUL: measuring first would walk
 * the whole string even when the byte comes early. */
SCAN_NO_ASAN int my_strindex(const char *str, char c)
{
	const char *p;

	if (!str)
		return -1;
	p = scan_stop(str, c);
	return *p ? (int)(p - str) : -1;
}
