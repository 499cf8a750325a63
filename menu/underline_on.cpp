/*
 * Starts underlining at the terminal's current position; callers end it with highlight_off.
 */
#include <termcap.h>
#include "menu.h"

void underline_on(void)
{
	tputs(gl_env.us, 1, my_termprint);
}
