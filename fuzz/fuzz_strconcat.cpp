#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "my.h"

/* Model: a then b, a NULL side empty; strnconcat takes at most n bytes of b. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	int n = (signed char)data[0];
	uint8_t nulls = data[1];
	std::string rest((const char *)data + 2, size - 2);
	size_t cut = rest.find('\0');
	std::string a = rest.substr(0, cut);
	std::string b = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
	b = b.substr(0, b.find('\0'));
	const char *pa = (nulls & 1) ? NULL : a.c_str();
	const char *pb = (nulls & 2) ? NULL : b.c_str();
	std::string ma = pa ? a : "", mb = pb ? b : "";

	char *r = my_strconcat(pa, pb);
	if (!pa && !pb ? r != NULL : (r == NULL || ma + mb != r))
		abort();
	free(r);

	r = my_strnconcat(pa, pb, n);
	std::string take = mb.substr(0, n < 0 ? 0 : (size_t)n);
	if (!pa && !pb ? r != NULL : (r == NULL || ma + take != r))
		abort();
	free(r);
	return 0;
}
