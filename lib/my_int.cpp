#include "my.h"

/* The magnitude is unsigned so that INT_MIN has one; finding the leading
 * power of ten first means no digit buffer is needed. */
void my_int(int n)
{
	unsigned int v = (unsigned int)n;
	unsigned int p = 1;

	if (n < 0) {
		my_char('-');
		v = 0u - v;
	}
	while (v / 10 >= p)
		p *= 10;
	for (; p; p /= 10) {
		my_char((char)('0' + v / p));
		v %= p;
	}
}
