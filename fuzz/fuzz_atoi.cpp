#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "capture.h"
#include "my.h"

/* Model: skip to the first digit, each '-' on the way flips the sign, then
 * the run of digits, all modulo 2^32. */
static int model(const std::string &s)
{
	uint32_t v = 0;
	bool neg = false;
	size_t i = 0;

	for (; i < s.size() && (s[i] < '0' || s[i] > '9'); i++)
		if (s[i] == '-')
			neg = !neg;
	for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
		v = v * 10u + (uint32_t)(s[i] - '0');
	return (int)(neg ? 0u - v : v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	capture_init();
	std::string s((const char *)data, size);
	s = s.substr(0, s.find('\0'));
	if (my_atoi(s.c_str()) != model(s))
		abort();
	if (!capture_take().empty())
		abort();
	return 0;
}
