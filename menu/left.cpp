#include "menu.h"

void left(void)
{
	int old = gl_env.cursor;
	int top;
	int prev;

	if (gl_env.count <= 0 || gl_env.too_small)
		return;
	/* The layout is column-major with consecutive rows, so an element's
	 * row tells how far its column's first element lies behind it. */
	top = old - gl_env.elements[old].y;
	if (top == 0)
		return;
	prev = top - 1 - gl_env.elements[top - 1].y;
	gl_env.cursor = prev + gl_env.elements[old].y;
	no_underline_refresh(old);
	underline_refresh();
}
