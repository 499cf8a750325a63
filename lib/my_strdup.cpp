#include <stdlib.h>

#include "my.h"
#include "scan.h"

/* The block and the copy both go by the one length measured, and the NUL
 * is written, not copied, so the block ends where it was sized to. */
char *my_strdup(const char *str)
{
	int len = str ? length_of(str) : -1;
	char *res;

	if (len < 0)
		return NULL;
	res = (char *)malloc((size_t)len + 1);
	if (res) {
		copy_bytes(res, str, (size_t)len);
		res[len] = '\0';
	}
	return res;
}
