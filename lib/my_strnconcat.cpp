#include <stdlib.h>

#include "my.h"

/* b is measured only up to the bound, so a short prefix of a long string
 * costs little and b need not be terminated within its first n bytes. */
char *my_strnconcat(const char *a, const char *b, int n)
{
	int la = a ? my_strlen(a) : 0;
	int lb = 0;
	char *res;

	if (!a && !b)
		return NULL;
	while (b && lb < n && b[lb])
		lb++;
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
