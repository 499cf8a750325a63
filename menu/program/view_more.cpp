#include <stdlib.h>
#include "program.h"

namespace {

/* The count of shown words is drawn a few times a second while it
 * grows off the screen, not after every read. */
const long long count_every_ms = 100;

/* The elements from index from on that the search shows join the shown
 * words. */
void add_shown(int from)
{
	int *more;

	if (!gl_view.shown) {
		gl_view.nshown = gl_env.count;
		return;
	}
	more = (int *)realloc(gl_view.shown,
			      sizeof *more *
				      (size_t)(gl_view.nshown + gl_env.count - from + 1));
	/* Out of memory, the new words stay off the filter's list. */
	if (!more)
		return;
	gl_view.shown = more;
	for (int i = from; i < gl_env.count; i++)
		if (search_holds(search_text(i)))
			more[gl_view.nshown++] = i;
}

}

void view_more(int from)
{
	static long long drawn = -count_every_ms;
	int before = gl_view.nshown;
	long long now;

	add_shown(from);
	/* The end of the input: the position loses its "+", and a shorter
	 * text must not leave a piece of the longer one. */
	if (gl_input < 0) {
		if (before == 0)
			view_refilter();
		else
			view_show();
		return;
	}
	if (gl_view.nshown == before)
		return;
	if (before == 0) {
		view_refilter();
		return;
	}
	/* New words on the screen: in a window they all fit, or in the last
	 * column, when it is shown. */
	if (!gl_view.status || gl_view.too_small ||
	    (before - 1) / gl_view.height <= view_last_visible()) {
		view_show();
		return;
	}
	now = now_ms();
	if (now - drawn < count_every_ms)
		return;
	drawn = now;
	/* The search line keeps the terminal's cursor at its end. */
	if (gl_view.editing)
		view_draw();
	else
		view_draw_position();
}
