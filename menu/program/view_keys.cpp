#include <signal.h>
#include <stdlib.h>
#include "program.h"

int gl_selected;

namespace {

void set_selected(menu_element *e, int selected)
{
	gl_selected += selected - e->selected;
	e->selected = selected;
}

/* Toggles the cursor's word. Space moves on after a new selection, so
 * that a run of words is picked with the space bar alone, as
 * select_element does; Tab and Shift-Tab move on (step 1 or -1) either
 * way. */
void toggle(int step)
{
	menu_element *e = &gl_env.elements[gl_env.cursor];
	int to;

	set_selected(e, !e->selected);
	to = gl_view.pos + (step ? step : e->selected);
	if (to != gl_view.pos && to >= 0 && to < gl_view.nshown) {
		view_move_to(to, gl_view.left);
		return;
	}
	view_draw_element(gl_env.cursor, true);
	if (gl_view.status)
		view_draw_position();
}

/* The place among the shown words of the word drawn at column x of
 * row y of the view, or -1 for a blank cell, the header or the status
 * row. */
int place_at(int x, int y)
{
	int row = y - gl_view.top;
	int last = view_last_visible();

	if (gl_view.too_small || gl_view.nshown == 0 || row < 0 ||
	    row >= gl_view.height)
		return -1;
	for (int c = gl_view.left; c <= last; c++) {
		int p = c * gl_view.height + row;
		menu_element *e;
		int width;

		if (p >= gl_view.nshown)
			break;
		e = &gl_env.elements[view_at(p)];
		/* As drawn: a word wider than the window is cut. */
		width = e->width < gl_view.cols - 1 - e->x ? e->width
							    : gl_view.cols - 1 - e->x;
		if (x >= e->x && x < e->x + width)
			return p;
	}
	return -1;
}

/* The wheel: the words scroll by a column (step 1 or -1) when there is
 * one to scroll to, and the cursor, when its column goes off the
 * screen, comes along on its row. */
void scroll_column(int step)
{
	int h = gl_view.height;
	int left = gl_view.left + step;
	int count = view_columns();
	int to = gl_view.pos;
	int last;

	if (gl_view.too_small || gl_view.nshown == 0 || left < 0 ||
	    (step > 0 && view_last_visible() >= count - 1))
		return;
	gl_view.left = left;
	last = view_last_visible();
	gl_view.left = left - step;
	if (to / h < left)
		to = left * h + to % h;
	else if (to / h > last)
		to = last * h + to % h;
	view_move_to(to < gl_view.nshown ? to : gl_view.nshown - 1, left);
}

/* Selects (1), deselects (0) or inverts (-1) every word shown. */
void select_shown(int how)
{
	for (int p = 0; p < gl_view.nshown; p++) {
		menu_element *e = &gl_env.elements[view_at(p)];

		set_selected(e, how < 0 ? !e->selected : how);
	}
	view_draw();
}

/* Ends as the interrupt key would with the terminal's signal keys on:
 * status 130, nothing written. */
void interrupt(void)
{
	frame_flush();
	restore_term();
	exit(128 + SIGINT);
}

/* Stops the menu's process group as the suspend key would: the handler
 * of SIGTSTP gives the terminal back first, and on the continue the
 * screen is drawn again, selections and search as they were. */
void suspend(void)
{
	kill(0, SIGTSTP);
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

void view_mouse(int button, int x, int y)
{
	/* The modifier keys change nothing. */
	int base = button & ~(4 | 8 | 16);
	int p;

	if (base == 64 || base == 65) {
		scroll_column(base == 64 ? -1 : 1);
	} else if (base == 0) {
		p = place_at(x, y - gl_rows.top);
		if (p < 0)
			return;
		if (p != gl_view.pos) {
			view_move_to(p, gl_view.left);
		} else if (gl_options.single) {
			view_key(KEY_ENTER);
		} else {
			set_selected(&gl_env.elements[gl_env.cursor],
				     !gl_env.elements[gl_env.cursor].selected);
			view_draw_element(gl_env.cursor, true);
			if (gl_view.status)
				view_draw_position();
		}
	} else {
		return;
	}
	/* The search line keeps the terminal's cursor at its end. */
	if (gl_view.editing)
		view_draw_status();
}

void view_key(enum menu_key k)
{
	if (k == KEY_ENTER && (gl_options.single ||
			       (gl_options.enter_picks && gl_selected == 0))) {
		/* One pick is the word under the cursor: with none shown,
		 * there is nothing to pick yet. */
		if (gl_view.too_small || gl_view.nshown == 0)
			return;
		gl_env.elements[gl_env.cursor].selected = 1;
		finish(1);
	}
	if (k == KEY_ENTER)
		finish(1);
	/* Escape takes back the search first, and ends only without one. */
	if (k == KEY_ESCAPE && gl_view.search_length > 0) {
		view_search_clear();
		return;
	}
	if (k == KEY_ESCAPE)
		finish(0);
	if (k == KEY_SEARCH) {
		view_search_open(NULL);
		return;
	}
	if (gl_view.too_small || gl_view.nshown == 0)
		return;
	if (k == KEY_SPACE && !gl_options.single)
		toggle(0);
	else
		move_key(k);
}

int view_any_key(enum menu_key k)
{
	bool selecting = !gl_options.single && !gl_view.too_small &&
			 gl_view.nshown > 0;

	switch (k) {
	case KEY_INTERRUPT:
		interrupt();
		return 1;
	case KEY_SUSPEND:
		suspend();
		return 1;
	case KEY_REDRAW:
		view_show();
		return 1;
	case KEY_TAB:
	case KEY_BACK_TAB:
		if (!selecting)
			break;
		toggle(k == KEY_TAB ? 1 : -1);
		/* The search line keeps the terminal's cursor at its end. */
		if (gl_view.editing)
			view_draw_status();
		break;
	case KEY_SELECT_ALL:
	case KEY_DESELECT_ALL:
	case KEY_INVERT:
		if (selecting)
			select_shown(k == KEY_SELECT_ALL ? 1 : k == KEY_INVERT ? -1 : 0);
		break;
	default:
		return 0;
	}
	return 1;
}
