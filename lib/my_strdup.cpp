#include <stdlib.h>

#include "my.h"
#include "scan.h"

char *my_strdup(const char *str)
{
	int len = my_strlen(str);
	char *res;

	if (len < 0)
		return NULL;
	res = (char *)malloc((size_t)len + 1);
	if (res)
		copy_bytes(res, str, (size_t)len + 1);
	return res;
}
