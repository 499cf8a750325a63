#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "my.h"
#include "place.h"

/* Model: compare signed bytes over min(n, la, lb); agreement is 0 when that
 * count reached n, else the shorter string is the lower. */
static int model(const std::string &a, const std::string &b, int n)
{
	size_t k = n < 0 ? 0 : (size_t)n;

	for (size_t i = 0; i < k; i++) {
		if (i == a.size() || i == b.size())
			return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
		signed char ca = (signed char)a[i], cb = (signed char)b[i];
		if (ca != cb)
			return ca < cb ? -1 : 1;
	}
	return 0;
}

static int sign(int v)
{
	return (v > 0) - (v < 0);
}

/* A string placed for the bounded comparison: against a page's end, the
 * first n bytes go without their NUL when the bound stops there anyway. */
static const char *put(const std::string &s, unsigned how, int slot, int n)
{
	if ((how & PLACE_AT_END) && n >= 0 && (size_t)n <= s.size())
		return place(s.substr(0, (size_t)n), how, slot);
	return place(s + '\0', how, slot);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4)
		return 0;
	/* Byte 0: n, signed, so negative counts are reached too; bytes 1 and 2:
	 * where a and b lie; then a, a NUL, b. */
	int n = (signed char)data[0];
	unsigned how_a = data[1], how_b = data[2];
	std::string rest((const char *)data + 3, size - 3);
	size_t cut = rest.find('\0');
	std::string a = rest.substr(0, cut);
	std::string b = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
	b = b.substr(0, b.find('\0'));

	if (!place_fits(a.size() + 1) || !place_fits(b.size() + 1))
		return 0;
	if (my_strncmp(put(a, how_a, 0, n), put(b, how_b, 1, n), n) != model(a, b, n))
		abort();
	const char *pa = place(a + '\0', how_a, 0);
	const char *pb = place(b + '\0', how_b, 1);
	if (sign(my_strcmp(pa, pb)) != model(a, b, 1 << 30))
		abort();
	if ((my_strcmp(pa, pb) == 0) != (a == b))
		abort();
	return 0;
}
