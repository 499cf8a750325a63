#include <termcap.h>
#include "menu.h"

void highlight_off(void)
{
	/* Also ends the underline: underline_refresh has no call of its own
	 * for that. */
	tputs(gl_env.se, 1, my_termprint);
	tputs(gl_env.ue, 1, my_termprint);
}
