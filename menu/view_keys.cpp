#include "program.h"

namespace {

void toggle(void)
{
	menu_element *e = &gl_env.elements[gl_env.cursor];

	e->selected = !e->selected;
	/* As select_element: a new selection moves on, so that a run of
	 * words is picked with the space bar alone. */
	if (e->selected && gl_view.pos + 1 < gl_view.nshown)
		view_move_to(gl_view.pos + 1, gl_view.left);
	else
		view_draw_element(gl_env.cursor, true);
}

/* A screen on: the columns after the last one shown take the screen,
 * the cursor keeps its row. */
void page_down(int screen)
{
	int h = gl_view.height;
	int n = gl_view.nshown;
	int pos = gl_view.pos;
	int last = (n - 1) / h * h + pos % h;
	int to = pos + screen * h;
	int left = gl_view.left + screen;

	if ((pos / h + 1) * h >= n)
		return;
	if (to > last)
		to = last < n ? last : n - 1;
	view_move_to(to, left < to / h ? left : to / h);
}

void page_up(int screen)
{
	int h = gl_view.height;
	int pos = gl_view.pos;
	int to = pos - screen * h >= 0 ? pos - screen * h : pos % h;
	int left = gl_view.left - screen;

	if (pos < h)
		return;
	view_move_to(to, left > 0 ? left : 0);
}

/* The keys that move the cursor; the screen has words on it. */
void move_key(enum menu_key k)
{
	int h = gl_view.height;
	int n = gl_view.nshown;
	int pos = gl_view.pos;
	int screen = view_last_visible() - gl_view.left + 1;

	if (k == KEY_UP && pos > 0)
		view_move_to(pos - 1, gl_view.left);
	else if (k == KEY_DOWN && pos + 1 < n)
		view_move_to(pos + 1, gl_view.left);
	else if (k == KEY_LEFT && pos >= h)
		view_move_to(pos - h, gl_view.left);
	else if (k == KEY_RIGHT && (pos / h + 1) * h < n)
		view_move_to(pos + h, gl_view.left);
	else if (k == KEY_PAGE_DOWN)
		page_down(screen);
	else if (k == KEY_PAGE_UP)
		page_up(screen);
	else if (k == KEY_HOME && pos > 0)
		view_move_to(0, 0);
	else if (k == KEY_END && pos + 1 < n)
		view_move_to(n - 1, gl_view.left);
}

}

void view_move_to(int to, int left)
{
	int old = gl_env.cursor;
	int old_left = gl_view.left;

	if (to >= gl_view.nshown)
		to = gl_view.nshown - 1;
	if (to < 0)
		to = 0;
	gl_view.pos = to;
	gl_view.left = left;
	gl_env.cursor = view_at(to);
	view_keep_cursor_visible();
	if (gl_view.left != old_left) {
		view_draw();
		return;
	}
	view_draw_element(old, false);
	view_draw_element(gl_env.cursor, true);
	if (gl_view.status)
		view_draw_position();
}

void view_key(enum menu_key k)
{
	if (k == KEY_ENTER)
		finish(1);
	if (k == KEY_ESCAPE)
		finish(0);
	if (k == KEY_SEARCH) {
		search_open();
		return;
	}
	if (gl_view.too_small || gl_view.nshown == 0)
		return;
	if (k == KEY_SPACE)
		toggle();
	else
		move_key(k);
}
