#include "menu.h"

namespace {

bool blank(char c)
{
	return c == ' ' || c == '\t';
}

/* The bytes that mean something in a query, in some place or other. */
bool special(char c)
{
	return blank(c) || c == '\\' || c == '^' || c == '!' || c == '$' ||
	       c == '\'' || c == '|';
}

}

int search_narrows(const char *query, size_t length, char c)
{
	size_t start = 0;
	size_t before = 0;
	bool escaped = false;

	/* A byte that may continue a character changes the character
	 * before it, which may then match where it did not. */
	if (special(c) || c == '\0' || (unsigned char)c >= 0x80)
		return 0;
	/* The start of the last term: after the last blank that no
	 * backslash makes plain. */
	for (size_t i = 0; i < length; i++) {
		if (escaped)
			escaped = false;
		else if (query[i] == '\\')
			escaped = true;
		else if (blank(query[i])) {
			if (i > start)
				before = start;
			start = i + 1;
		}
	}
	/* A byte after a backslash, after a "$" that ties the term to the
	 * end, or in a term turned round may show more words; after a "^"
	 * alone, the "^" changes from text to a tie. */
	if (escaped)
		return 0;
	/* A new term narrows, unless a "|" before it joins it to the term
	 * before, which then shows more words. */
	if (start == length)
		return !(start >= before + 2 && query[before] == '|' &&
			 blank(query[before + 1]));
	if (length - start == 1 && query[start] == '\'')
		return 0;
	if (query[start] == '!' || query[length - 1] == '$')
		return 0;
	if (length - start == 1 && query[start] == '^')
		return 0;
	return 1;
}
