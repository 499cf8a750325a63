#include "my.h"

/* The value wraps in 32 bits by contract; unsigned arithmetic makes that
 * wrap defined instead of a signed overflow. */
int my_atoi(const char *str)
{
	unsigned int value = 0;
	int negative = 0;

	if (!str) {
		my_str("NULL. ");
		return 0;
	}
	for (; *str && (*str < '0' || *str > '9'); str++)
		if (*str == '-')
			negative = !negative;
	for (; *str >= '0' && *str <= '9'; str++)
		value = value * 10u + (unsigned int)(*str - '0');
	if (negative)
		value = 0u - value;
	return (int)value;
}
