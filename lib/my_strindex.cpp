#include "my.h"
#include "scan.h"

/* One pass that stops at the byte or the NUL: measuring first would walk
 * the string twice. After a match only the NUL is looked for, to refuse a
 * string longer than an int can count. */
SCAN_NO_ASAN int my_strindex(const char *str, char c)
{
	return str ? scan_index(str, c) : -1;
}
