#include <stddef.h>

#include "my.h"
#include "scan.h"

/* Swaps whole chunks from both ends, each reversed, until less than two
 * chunks remain in the middle. */
int my_revstr(char *str)
{
	int len = str ? length_of(str) : -1;
	size_t i = 0;
	size_t j = len > 0 ? (size_t)len : 0;

	for (; j - i >= 2 * CHUNK; i += CHUNK, j -= CHUNK) {
		chunk front = ch_loadu(str + i);
		chunk back = ch_loadu(str + j - CHUNK);

		ch_storeu(str + i, ch_reverse(back));
		ch_storeu(str + j - CHUNK, ch_reverse(front));
	}
	for (; j - i >= 2; i++, j--) {
		char c = str[i];

		str[i] = str[j - 1];
		str[j - 1] = c;
	}
	return len;
}
