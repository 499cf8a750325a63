#include <stdint.h>
#include <stdlib.h>

#include "my.h"
#include "scan.h"

/* Every word is measured once, before the single block is allocated; the
 * copy then takes each word in one pass up to its NUL. */
SCAN_NO_ASAN char *my_vect2str(char *const *vect)
{
	size_t size = 0;
	char *res;
	char *d;

	if (!vect || !*vect)
		return NULL;
	for (char *const *w = vect; *w; w++)
		size += (size_t)my_strlen(*w) + 1;
	res = (char *)malloc(size);
	if (!res)
		return NULL;
	d = res;
	/* Words are short: the base width, inlined, beats a call to the wide
	 * one for each of them. */
	for (; *vect; vect++) {
		d += base::copy_max(d, *vect, PTRDIFF_MAX);
		*d++ = ' ';
	}
	d[-1] = '\0';
	return res;
}
