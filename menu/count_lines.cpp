#include <stdint.h>
#include <string.h>
#include "menu.h"

namespace {

const uint64_t ones = 0x0101010101010101ull;
const uint64_t highs = 0x8080808080808080ull;

/* The high bit of each byte of v that is 0, and of no other byte. */
uint64_t zero_bytes(uint64_t v)
{
	uint64_t low7 = ~highs;

	return ~(((v & low7) + low7) | v | low7);
}

}

size_t count_lines(const char *text, size_t size, char end)
{
	size_t n = 0;
	size_t i = 0;

	/* Eight bytes at a time: the ends among them are counted at once. */
	for (; i + 8 <= size; i += 8) {
		uint64_t v;

		memcpy(&v, text + i, sizeof v);
		n += (size_t)__builtin_popcountll(
			zero_bytes(v ^ ones * (unsigned char)end));
	}
	for (; i < size; i++)
		n += text[i] == end;
	if (size > 0 && text[size - 1] != end)
		n++;
	return n;
}
