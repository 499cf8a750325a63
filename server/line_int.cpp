/*
 * Writes decimal digits without checking size: callers must leave up to 20 characters.
 */
#include "server.h"

void line_int(struct session_out *out, long long value)
{
	char digits[20];
	unsigned long long v = (unsigned long long)value;
	int n = 0;

	if (value < 0) {
		out->line[out->len++] = '-';
		// Unsigned negation stays defined even for the lowest long long.
		v = 0 - v;
	}
	do {
		digits[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (n > 0)
		out->line[out->len++] = digits[--n];
}
