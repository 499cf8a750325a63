#include <limits.h>

#include "my.h"

/* No string is longer than an int can count, so the bounded comparison
 * with the largest bound is the unbounded one. */
int my_strcmp(const char *a, const char *b)
{
	return my_strncmp(a, b, INT_MAX);
}
