/*
 * Frees the single block holding terms and their characters, then empties the search so it matches
 * every word.
 */
#include <stdlib.h>
#include "menu.h"

void search_free(menu_search *search)
{
	free(search->terms);
	search->terms = NULL;
	search->count = 0;
}
