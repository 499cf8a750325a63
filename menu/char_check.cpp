/*
 * Dispatches one whole key string: arrows move, space selects, and anything else goes to
 * quit_term.
 */
#include "menu.h"
#include "my.h"

void char_check(const char *key)
{
	if (!key)
		return;
	if (!my_strcmp(key, "\x1b[A"))
		up();
	else if (!my_strcmp(key, "\x1b[B"))
		down();
	else if (!my_strcmp(key, "\x1b[D"))
		left();
	else if (!my_strcmp(key, "\x1b[C"))
		right();
	else if (!my_strcmp(key, " "))
		select_element();
	else
		quit_term(key);
}
