#include <stdlib.h>

#include "join.h"
#include "my.h"
#include "scan.h"

/* Every word is measured once, before the single block is allocated; the
 * copy then takes each word in one pass up to its NUL, bounded by what the
 * measurement left of the block, so no word can run past its end. */
SCAN_NO_ASAN char *my_vect2str(char *const *vect)
{
	size_t size;
	char *res;
	char *d;
	char *end;
	bool exact_path;

	if (!vect || !*vect)
		return NULL;
	size = words_block(vect);
	if (size > TOO_LONG)
		return NULL;
	res = (char *)malloc(size);
	if (!res)
		return NULL;
	d = res;
	end = res + size;
	exact_path = scan_exact();
	for (; *vect && d < end; vect++) {
		d += copy_word(exact_path, d, *vect, (size_t)(end - d) - 1);
		*d++ = ' ';
	}
	d[-1] = '\0';
	return res;
}
