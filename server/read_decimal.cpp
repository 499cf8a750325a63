/*
 * Accepts the number only if chat_digits leaves no character unread.
 */
#include "server.h"

long long read_decimal(const char *text, long long max)
{
	long long value;

	if (!text)
		return -1;
	value = chat_digits(&text, max);
	return value < 0 || *text ? -1 : value;
}
