/*
 * Turns an element's stored x and y into cursor movement bytes.
 */
#include <termcap.h>
#include "menu.h"

void move_next(int i)
{
	menu_element *e = &gl_env.elements[i];

	tputs(tgoto(gl_env.cm, e->x, e->y), 1, my_termprint);
}
