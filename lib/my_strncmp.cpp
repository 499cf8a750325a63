#include "my.h"

/* One pass that stops at the first difference, the bound or a NUL: the
 * text after the point of decision is never read. A NUL decides by
 * length (the shorter string is the lower), not by the signed value of
 * the byte facing it. */
int my_strncmp(const char *a, const char *b, int n)
{
	if (!a || !b)
		return (a == b) ? 0 : (a ? 1 : -1);
	for (; n > 0; a++, b++, n--) {
		signed char ca = (signed char)*a;
		signed char cb = (signed char)*b;

		if (!ca || !cb)
			return (ca == cb) ? 0 : (ca ? 1 : -1);
		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
	return 0;
}
