#include <stdlib.h>
#include <termcap.h>
#include "menu.h"
#include "my.h"

char *get_cap(const char *name)
{
	/* Lives as long as the process: the strings handed out stay valid,
	 * and each copy goes after the ones before it. */
	static char area[2048];
	static char *next = area;
	char *cap = tgetstr(name, &next);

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
