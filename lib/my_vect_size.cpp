#include <limits.h>

#include "join.h"
#include "my.h"

int my_vect_size(char *const *vect)
{
	size_t size;

	if (!vect)
		return -1;
	// Each word counts one extra byte: {"ab", "c"} gives 3 + 2 = 5.
	size = words_block(vect);
	return size <= INT_MAX ? (int)size : -1;
}
