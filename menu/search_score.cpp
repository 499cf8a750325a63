/*
 * Scores a word through search_walk; a most of 0 skips marks, so NULL is never written.
 */
#include "menu.h"

int search_score(const menu_search *search, const char *word, size_t length)
{
	return search_walk(search, word, length, NULL, 0, NULL);
}
