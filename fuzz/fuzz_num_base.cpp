#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "capture.h"
#include "my.h"

/* Model: the digits of |n| in the radix of base, most significant first. */
static std::string model(int n, const std::string &base)
{
	if (base.empty())
		return "Error: empty set";
	if (n == 0)
		return std::string(1, base[0]);
	uint32_t v = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
	std::string out;
	if (base.size() == 1)
		out = std::string(v, base[0]) + std::string(1, '\0');
	else
		for (; v; v /= base.size())
			out.insert(out.begin(), base[v % base.size()]);
	return (n < 0 ? "-" : "") + out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	capture_init();
	if (size < 4)
		return 0;
	int32_t n = (int32_t)((uint32_t)data[0] | (uint32_t)data[1] << 8 |
			      (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24);
	std::string base((const char *)data + 4, size - 4);
	base = base.substr(0, base.find('\0'));
	/* A one-digit set prints |n| bytes: keep that within the pipe. */
	if (base.size() == 1)
		n %= 256;

	my_num_base(n, base.c_str());
	if (capture_take() != model(n, base))
		abort();
	my_num_base(n, "0123456789");
	std::string dec = capture_take();
	my_int(n);
	if (capture_take() != dec || dec != std::to_string(n))
		abort();
	return 0;
}
