#include <stdlib.h>
#include <termcap.h>
#include "menu.h"
#include "my.h"

char *get_cap(const char *name)
{
	/* Without an area, tgetstr hands out the loaded entry's own string,
	 * which lasts as long as the process and has no length limit: a
	 * fixed area overflows on an entry with long strings. */
	char *cap = tgetstr(name, NULL);

	if (cap)
		return cap;
	/* Terminals that cannot hide the cursor still understand these. */
	if (!my_strcmp(name, "vi"))
		return (char *)"\x1b[?25l";
	if (!my_strcmp(name, "ve"))
		return (char *)"\x1b[?25h";
	my_str("Cap ");
	my_str(name);
	my_str(" not found! \n");
	restore_term();
	exit(1);
}
