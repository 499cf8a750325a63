#include <stdint.h>

#include "my.h"

#if defined(__SANITIZE_ADDRESS__)
#define MY_STRLEN_BYTEWISE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MY_STRLEN_BYTEWISE 1
#endif
#endif

#ifndef MY_STRLEN_BYTEWISE
namespace {
typedef unsigned long __attribute__((__may_alias__)) word;
const word ONES = (word)-1 / 0xff;
const word HIGHS = ONES * 0x80;
}
#endif

/*
 * Scans a word at a time once aligned. An aligned word never straddles a
 * page, so reading the bytes after the NUL within it is harmless, but
 * AddressSanitizer checks whole words and would report it: its builds take
 * the byte loop, which also lets it catch a caller's missing terminator.
 */
int my_strlen(const char *str)
{
	const char *p = str;

	if (!str)
		return -1;
#ifndef MY_STRLEN_BYTEWISE
	for (; (uintptr_t)p % sizeof(word); p++)
		if (!*p)
			return (int)(p - str);
	const word *w = (const word *)p;
	while (!((*w - ONES) & ~*w & HIGHS))
		w++;
	p = (const char *)w;
#endif
	while (*p)
		p++;
	return (int)(p - str);
}
