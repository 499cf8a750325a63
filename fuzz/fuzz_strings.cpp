#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "my.h"
#include "place.h"

/* Models, a byte at a time. */
static int first_of(const std::string &s, char c)
{
	size_t i = s.find(c);

	return i == std::string::npos ? -1 : (int)i;
}

static int last_of(const std::string &s, char c)
{
	size_t i = s.rfind(c);

	return i == std::string::npos ? -1 : (int)i;
}

/* The measuring, searching, copying and reversing routines against models,
 * with the string and the destinations placed by the input. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4)
		return 0;
	/* Byte 0: where the string lies; byte 1: where copies go; byte 2: the
	 * byte searched for; byte 3: the copy bound, signed; then the string. */
	unsigned how = data[0], how_dst = data[1];
	char c = (char)data[2];
	int n = (signed char)data[3];
	std::string s((const char *)data + 4, size - 4);
	s = s.substr(0, s.find('\0'));
	if (!place_fits(s.size() + 1))
		return 0;
	const char *p = place(s + '\0', how, 0);

	if (my_strlen(p) != (int)s.size())
		abort();
	int first = c ? first_of(s, c) : -1;
	int last = c ? last_of(s, c) : -1;
	if (my_strindex(p, c) != first || my_strrindex(p, c) != last)
		abort();
	if (my_strfind(p, c) != (first < 0 ? NULL : p + first) ||
	    my_strrfind(p, c) != (last < 0 ? NULL : p + last))
		abort();

	/* The destination ends exactly where the copy does when placed at a
	 * page's end, so a write past it faults. */
	char *d = place(std::string(s.size() + 1, '\x5a'), how_dst, 1);
	if (my_strcpy(d, p) != d || std::string(d, s.size() + 1) != s + '\0')
		abort();

	std::string take = s.substr(0, n < 0 ? 0 : std::min(s.size(), (size_t)n));
	const char *src = p;
	/* Against a page's end the source goes without its NUL when the bound
	 * stops before it. */
	if ((how & PLACE_AT_END) && n >= 0 && (size_t)n <= s.size())
		src = place(s.substr(0, (size_t)n), how, 0);
	d = place(std::string(take.size() + 1, '\x5a'), how_dst, 1);
	if (my_strncpy(d, src, n) != d || std::string(d, take.size() + 1) != take + '\0')
		abort();

	p = place(s + '\0', how, 0);
	char *dup = my_strdup(p);
	if (!dup || std::string(dup, s.size() + 1) != s + '\0')
		abort();
	free(dup);

	char *r = place(s + '\0', how, 0);
	std::string rev(s.rbegin(), s.rend());
	if (my_revstr(r) != (int)s.size() || std::string(r, s.size() + 1) != rev + '\0')
		abort();
	return 0;
}
