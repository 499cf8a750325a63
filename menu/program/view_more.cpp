#include <stdlib.h>
#include "program.h"

namespace {

/* The count of shown words is drawn a few times a second while it
 * grows off the screen, not after every read. */
const long long count_every_ms = 100;

/* The elements from index from on that the search shows join the shown
 * words, each in its place. The cursor keeps its word, or, on the first
 * place, the first place. */
void add_shown(int from)
{
	int first = gl_view.pos == 0;
	menu_rank *keys;
	int n = 0;

	if (!gl_view.shown) {
		gl_view.nshown = gl_env.count;
	} else {
		keys = (menu_rank *)malloc(sizeof *keys *
					   (size_t)(gl_env.count - from + 1));
		/* Out of memory, the new words stay off the filter's list. */
		if (!keys)
			return;
		/* In the input's order, as rank_more takes them with
		 * --no-sort. */
		for (int k = 0; k < gl_env.count - from; k++) {
			int i = gl_options.tac ? gl_env.count - 1 - k : from + k;
			int score = search_holds(i);

			if (score >= 0)
				keys[n++] = rank_key(i, score);
		}
		rank_more(keys, n);
	}
	if (gl_view.nshown == 0)
		return;
	gl_view.pos = first ? 0 : view_find(gl_env.cursor);
	if (gl_view.pos < 0)
		gl_view.pos = 0;
	gl_env.cursor = view_at(gl_view.pos);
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
	/* Ranked or reversed, new words may take any place, those on the
	 * screen too. */
	if (rank_on() || gl_options.tac) {
		view_show();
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
