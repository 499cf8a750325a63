#include "menu.h"

void select_element(void)
{
	menu_element *e;

	/* Nothing is on the screen to toggle: a change now would not show. */
	if (gl_env.count <= 0 || gl_env.too_small)
		return;
	e = &gl_env.elements[gl_env.cursor];
	e->selected = !e->selected;
	if (e->selected)
		down();
	else
		underline_refresh();
}
