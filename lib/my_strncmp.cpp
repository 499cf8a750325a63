#include "my.h"

int my_strncmp(const char *a, const char *b, int n)
{
	int la = my_strlen(a);
	int lb = my_strlen(b);
	int k;

	if (!a || !b)
		return (a == b) ? 0 : (a ? 1 : -1);
	if (n < 0)
		n = 0;
	k = n;
	if (la < k)
		k = la;
	if (lb < k)
		k = lb;
	for (int i = 0; i < k; i++) {
		signed char ca = (signed char)a[i];
		signed char cb = (signed char)b[i];

		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
	if (k == n || la == lb)
		return 0;
	return la < lb ? -1 : 1;
}
