/*
 * Folds one character; *used also counts the combining marks composed into it.
 */
#include "menu.h"

wint_t search_fold(const char *p, size_t left, size_t *used)
{
	menu_cell cell;

	search_cell(p, left, &cell);
	*used = cell.bytes;
	return cell.fold;
}
