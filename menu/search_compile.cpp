/*
 * Compiles a query with no flags, so a plain term is fuzzy and a leading quote makes it exact.
 */
#include "menu.h"

int search_compile(menu_search *search, const char *query, size_t length)
{
	return search_compile_as(search, query, length, 0);
}
