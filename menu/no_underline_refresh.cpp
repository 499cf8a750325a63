/*
 * Repaints an element over itself, highlighted if selected, without starting underline.
 */
#include "menu.h"

void no_underline_refresh(int i)
{
	move_next(i);
	if (gl_env.elements[i].selected)
		highlight_on();
	draw_text(gl_env.elements[i].text);
	highlight_off();
}
