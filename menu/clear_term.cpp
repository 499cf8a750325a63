#include <termcap.h>
#include "menu.h"

void clear_term(void)
{
	/* restore_term may run before cl is loaded (a missing capability). */
	if (gl_env.cl)
		tputs(gl_env.cl, gl_env.win.ws_row ? gl_env.win.ws_row : 1,
		      my_termprint);
}
