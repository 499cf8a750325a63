#include "my.h"

/* The whole of b is the bounded join with b's own length as the bound. */
char *my_strconcat(const char *a, const char *b)
{
	return my_strnconcat(a, b, b ? my_strlen(b) : 0);
}
