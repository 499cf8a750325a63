#include <limits.h>

#include "my.h"

/* No string is longer than an int can count, so the bounded join with the
 * largest bound takes b whole, measuring it once. */
char *my_strconcat(const char *a, const char *b)
{
	return my_strnconcat(a, b, INT_MAX);
}
