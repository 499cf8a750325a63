#include <stddef.h>

#include "my.h"
#include "scan.h"

/* A pointer needs no count: strings of any length are searched. */
SCAN_NO_ASAN char *my_strrfind(const char *str, char c)
{
	return str ? (char *)scan_last(str, c) : NULL;
}
