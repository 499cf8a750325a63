/*
 * Steps back one element without wrapping; the cursor changes first because underline_refresh
 * reads it.
 */
#include "menu.h"

void up(void)
{
	int old = gl_env.cursor;

	if (gl_env.count <= 0 || gl_env.too_small || old == 0)
		return;
	gl_env.cursor = old - 1;
	no_underline_refresh(old);
	underline_refresh();
}
