#include "my.h"
#include "scan.h"

/* One pass that stops at the byte or the NUL: measuring first would walk
 * the string twice. After a match only the NUL is looked for, to refuse a
 * string longer than an int can count. */
SCAN_NO_ASAN int my_strindex(const char *str, char c)
{
	hit h;

	if (!str)
		return -1;
	h = scan_find(str, c);
	return h.at && h.len < TOO_LONG ? (int)(h.at - str) : -1;
}
