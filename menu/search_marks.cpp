/*
 * Collects up to most marks for a word; a negative walk result gives 0, whatever count holds.
 */
#include "menu.h"

int search_marks(const menu_search *search, const char *word, size_t length,
		 menu_mark *marks, int most)
{
	int count = 0;

	if (most < 1 || search_walk(search, word, length, marks, most, &count) < 0)
		return 0;
	return count;
}
