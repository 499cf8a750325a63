#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "my.h"
#include "place.h"

/* Model: a then b, a NULL side empty; strnconcat takes at most n bytes of b. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4)
		return 0;
	/* Byte 0: n; byte 1: which side is NULL; byte 2: where b lies (a lies
	 * at the mirror offset); then a, a NUL, b. */
	int n = (signed char)data[0];
	uint8_t nulls = data[1];
	unsigned how_b = data[2], how_a = data[2] ^ 0x7f;
	std::string rest((const char *)data + 3, size - 3);
	size_t cut = rest.find('\0');
	std::string a = rest.substr(0, cut);
	std::string b = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
	b = b.substr(0, b.find('\0'));
	if (!place_fits(a.size() + 1) || !place_fits(b.size() + 1))
		return 0;
	const char *pa = (nulls & 1) ? NULL : place(a + '\0', how_a, 0);
	const char *pb = (nulls & 2) ? NULL : place(b + '\0', how_b, 1);
	std::string ma = pa ? a : "", mb = pb ? b : "";

	char *r = my_strconcat(pa, pb);
	if (!pa && !pb ? r != NULL : (r == NULL || ma + mb != r))
		abort();
	free(r);

	/* Against a page's end b goes without its NUL when the bound stops
	 * before it: only n bytes of it may be read. */
	if (pb && (how_b & PLACE_AT_END) && n >= 0 && (size_t)n <= b.size())
		pb = place(b.substr(0, (size_t)n), how_b, 1);
	r = my_strnconcat(pa, pb, n);
	std::string take = mb.substr(0, n < 0 ? 0 : (size_t)n);
	if (!pa && !pb ? r != NULL : (r == NULL || ma + take != r))
		abort();
	free(r);
	return 0;
}
