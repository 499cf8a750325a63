#include "menu.h"

void underline_refresh(void)
{
	int c = gl_env.cursor;

	move_next(c);
	underline_on();
	if (gl_env.elements[c].selected)
		highlight_on();
	draw_text(gl_env.elements[c].text);
	/* Ends with the plain rendition: a closing highlight_on here would
	 * put the next element drawn into standout before its text, and no
	 * rendition can be both the selection mark and harmless. */
	highlight_off();
}
