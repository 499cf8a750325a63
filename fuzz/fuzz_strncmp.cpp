#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "my.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	/* First byte: n, signed, so negative counts are reached too. */
	int n = (signed char)data[0];
	std::string rest((const char *)data + 1, size - 1);
	size_t cut = rest.find('\0');
	std::string a = rest.substr(0, cut);
	std::string b = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
	b = b.substr(0, b.find('\0'));

	int r = my_strncmp(a.c_str(), b.c_str(), n);
	if (r != model(a, b, n))
		abort();
	if (sign(my_strcmp(a.c_str(), b.c_str())) != model(a, b, 1 << 30))
		abort();
	if ((my_strcmp(a.c_str(), b.c_str()) == 0) != (a == b))
		abort();
	return 0;
}
