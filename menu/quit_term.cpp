/*
 * Ends the menu on a lone newline (1) or lone ESC (0); longer key sequences match neither.
 */
#include "menu.h"
#include "my.h"

void quit_term(const char *key)
{
	if (!key)
		return;
	if (!my_strcmp(key, "\n"))
		end_menu(1, ' ', "\n", 0, 1);
	if (!my_strcmp(key, "\x1b"))
		end_menu(0, ' ', "\n", 0, 1);
}
