#include "my.h"

int my_vect_size(char *const *vect)
{
	int size = 0;

	if (!vect)
		return -1;
	for (; *vect; vect++)
		size += my_strlen(*vect) + 1;
	return size;
}
