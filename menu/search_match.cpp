/*
 * Tells whether a word matches: a match scores 0 or more, a miss -1.
 */
#include "menu.h"

int search_match(const menu_search *search, const char *word, size_t length)
{
	return search_score(search, word, length) >= 0;
}
