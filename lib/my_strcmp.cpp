#include "my.h"

int my_strcmp(const char *a, const char *b)
{
	if (!a || !b)
		return (a == b) ? 0 : (a ? 1 : -1);
	for (;; a++, b++) {
		signed char ca = (signed char)*a;
		signed char cb = (signed char)*b;

		if (!ca || !cb)
			return (ca == cb) ? 0 : (ca ? 1 : -1);
		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
}
