#include "menu.h"

void down(void)
{
	int old = gl_env.cursor;

	if (gl_env.count <= 0 || gl_env.too_small)
		return;
	/* At the last element the cursor stays, but the element is drawn
	 * all the same: select_element relies on it to show the selection. */
	if (old + 1 < gl_env.count)
		gl_env.cursor = old + 1;
	no_underline_refresh(old);
	underline_refresh();
}
