#include <stdlib.h>

#include "my.h"

char *my_strconcat(const char *a, const char *b)
{
	int la = a ? my_strlen(a) : 0;
	int lb = b ? my_strlen(b) : 0;
	char *res;

	if (!a && !b)
		return NULL;
	res = (char *)malloc((size_t)la + (size_t)lb + 1);
	if (!res)
		return NULL;
	for (int i = 0; i < la; i++)
		res[i] = a[i];
	for (int i = 0; i < lb; i++)
		res[la + i] = b[i];
	res[la + lb] = '\0';
	return res;
}
