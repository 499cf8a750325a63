#include <stddef.h>

#include "my.h"
#include "scan.h"

/* A pointer needs no count: strings of any length are searched. */
SCAN_NO_ASAN char *my_strfind(const char *str, char c)
{
	const char *p;

	if (!str)
		return NULL;
	p = scan_stop(str, c);
	return *p ? (char *)p : NULL;
}
