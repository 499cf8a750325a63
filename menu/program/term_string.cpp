/*
 * Looks up termcap capabilities, once tgetent has loaded an entry.
 */
#include <termcap.h>
#include "program.h"

const char *term_string(const char *name)
{
	return tgetstr(name, NULL);
}

int term_flag(const char *name)
{
	// A negative result also counts as unset.
	return tgetflag(name) > 0;
}
