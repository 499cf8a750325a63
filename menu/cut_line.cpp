#include <stdint.h>
#include <string.h>
#include "menu.h"

namespace {

const uint64_t ones = 0x0101010101010101ull;
const uint64_t highs = 0x8080808080808080ull;

uint64_t load(const char *p)
{
	uint64_t v;

	memcpy(&v, p, sizeof v);
	return v;
}

/* Whether any byte of v is outside 0x20-0x7e: a control byte (a line end
 * among them) or one that may need a multibyte decoding. */
bool any_unplain(uint64_t v)
{
	return (((v - ones * 0x20) & ~v) | (v + ones * 0x01) | v) & highs;
}

/* The bytes that take one column each in every locale and need no
 * caret: most words are made of nothing else, and their width is their
 * length. */
bool plain(unsigned char c)
{
	return (unsigned char)(c - 0x20) < 0x5f;
}

}

char *cut_line(char *line, char *stop, char end, int *plain_line)
{
	char *p = line;
	char *at;

	/* Eight bytes at a time while they are all plain. */
	while (stop - p >= 8 && !any_unplain(load(p)))
		p += 8;
	while (p < stop && plain((unsigned char)*p))
		p++;
	at = p;
	if (at < stop && *at != end) {
		at = (char *)memchr(at, end, (size_t)(stop - at));
		if (!at)
			at = stop;
	}
	*plain_line = p == at;
	*at = '\0';
	return at;
}
