#include <limits.h>
#include <stddef.h>

#include "my.h"

int my_vect_size(char *const *vect)
{
	size_t size = 0;

	if (!vect)
		return -1;
	for (; *vect; vect++) {
		int len = my_strlen(*vect);

		if (len < 0)
			return -1;
		size += (size_t)len + 1;
		if (size > INT_MAX)
			return -1;
	}
	return (int)size;
}
