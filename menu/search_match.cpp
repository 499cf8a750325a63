#include "menu.h"

namespace {

/* Where the term's text ends when it is read from byte at of the word
 * on, or -1 when it is not there. */
long match_at(const menu_term *t, const char *word, size_t length, size_t at)
{
	for (int k = 0; k < t->length; k++) {
		size_t used;

		if (at >= length ||
		    search_fold(word + at, length - at, &used) != t->chars[k])
			return -1;
		at += used;
	}
	return (long)at;
}

bool found(const menu_term *t, const char *word, size_t length)
{
	size_t at = 0;

	if (t->at_start) {
		long end = match_at(t, word, length, 0);

		return t->at_end ? end == (long)length : end >= 0;
	}
	/* Every place where a character starts, as the word is read. */
	for (;;) {
		long end = match_at(t, word, length, at);
		size_t used;

		if (end >= 0 && (!t->at_end || end == (long)length))
			return true;
		if (at >= length)
			return false;
		search_fold(word + at, length - at, &used);
		at += used;
	}
}

}

int search_match(const menu_search *search, const char *word, size_t length)
{
	for (int i = 0; i < search->count; i++) {
		const menu_term *t = &search->terms[i];

		if (found(t, word, length) == !!t->exclude)
			return 0;
	}
	return 1;
}
