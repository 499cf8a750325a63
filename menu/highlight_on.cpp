/*
 * Starts standout mode; highlight_off ends it, together with the underline.
 */
#include <termcap.h>
#include "menu.h"

void highlight_on(void)
{
	tputs(gl_env.so, 1, my_termprint);
}
