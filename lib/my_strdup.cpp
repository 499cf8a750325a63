#include <stdlib.h>

#include "my.h"

char *my_strdup(const char *str)
{
	int len = my_strlen(str);

	if (len < 0)
		return NULL;
	return my_strcpy((char *)malloc((size_t)len + 1), str);
}
