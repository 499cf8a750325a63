#include "menu.h"

void right(void)
{
	int old = gl_env.cursor;
	int next = old + 1;

	if (gl_env.count <= 0 || gl_env.too_small)
		return;
	/* The next column begins at the next element placed in row 0. */
	while (next < gl_env.count && gl_env.elements[next].y != 0)
		next++;
	if (next == gl_env.count)
		return;
	next += gl_env.elements[old].y;
	/* Only the last column can be shorter than the one before it. */
	gl_env.cursor = next < gl_env.count ? next : gl_env.count - 1;
	no_underline_refresh(old);
	underline_refresh();
}
