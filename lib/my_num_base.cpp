#include "my.h"
#include "scan.h"

void my_num_base(int n, const char *base)
{
	unsigned int v = (unsigned int)n;
	unsigned int radix;
	unsigned int digits[32];
	int k = 0;

	if (!base) {
		my_str("Error: NULL base");
		return;
	}
	if (!*base) {
		my_str("Error: empty set");
		return;
	}
	if (n == 0) {
		my_char(base[0]);
		return;
	}
	if (n < 0) {
		my_char('-');
		v = 0u - v;
	}
	radix = (unsigned int)length_of(base);
	if (radix == 1) {
		/* A tally: the NUL closes it so that a reader can tell where it
		 * ends. */
		for (; v; v--)
			my_char(base[0]);
		my_char('\0');
		return;
	}
	while (v) {
		digits[k++] = v % radix;
		v /= radix;
	}
	while (k > 0)
		my_char(base[digits[--k]]);
}
