#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "my.h"
#include "place.h"

static bool is_sep(char c)
{
	return c == ' ' || c == '\t' || c == '\n';
}

/* Model: the maximal runs of bytes other than tab, space and newline. */
static std::vector<std::string> words(const std::string &s)
{
	std::vector<std::string> out;
	std::string cur;

	for (char c : s) {
		if (!is_sep(c)) {
			cur += c;
		} else if (!cur.empty()) {
			out.push_back(cur);
			cur.clear();
		}
	}
	if (!cur.empty())
		out.push_back(cur);
	return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	/* Byte 0: where the text lies; then the text. */
	std::string s((const char *)data + 1, size - 1);
	s = s.substr(0, s.find('\0'));
	if (!place_fits(s.size() + 1))
		return 0;
	std::vector<std::string> want = words(s);

	char **v = my_str2vect(place(s + '\0', data[0], 0));
	if (!v)
		abort();
	size_t i = 0, total = 0;
	for (; v[i]; i++) {
		if (i >= want.size() || want[i] != v[i])
			abort();
		total += want[i].size() + 1;
	}
	if (i != want.size() || (size_t)my_vect_size(v) != total)
		abort();

	/* Joining a split gives the words with single spaces. */
	std::string joined;
	for (size_t k = 0; k < want.size(); k++)
		joined += (k ? " " : "") + want[k];
	char *j = my_vect2str(v);
	if (want.empty() ? j != NULL : (j == NULL || joined != j))
		abort();
	free(j);
	for (i = 0; v[i]; i++)
		free(v[i]);
	free(v);
	return 0;
}
