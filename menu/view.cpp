#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <termcap.h>
#include "my.h"
#include "program.h"

menu_view gl_view;

namespace {

/* The gap between two columns, as in show_elements. */
const int gap = 5;

int width_of(int p)
{
	return gl_env.elements[view_at(p)].width;
}

int column_count(void)
{
	return (gl_view.nshown + gl_view.height - 1) / gl_view.height;
}

/* The width of the widest shown word at places from up to, not
 * including, to. */
int widest_of(int from, int to)
{
	int widest = 0;

	if (to > gl_view.nshown)
		to = gl_view.nshown;
	for (int p = from; p < to; p++)
		if (width_of(p) > widest)
			widest = width_of(p);
	return widest;
}

/* A word wider than the window is drawn cut, so no column is wider than
 * what the window can show: all of it but its last column, which stays
 * empty as in show_elements. */
int column_width(int c)
{
	int widest = widest_of(c * gl_view.height, (c + 1) * gl_view.height);

	return widest < gl_view.cols - 1 ? widest : gl_view.cols - 1;
}

/* The first column that the screen can show before column l, when the
 * columns from l on that are to stay take total screen columns. */
int extend_left(int l, int total)
{
	for (; l > 0; l--) {
		int w = column_width(l - 1);

		if (total + gap + w >= gl_view.cols)
			break;
		total += gap + w;
	}
	return l;
}

/* Whether the shown words fit the whole window as show_elements lays
 * them out; only the first screen's worth of columns is looked at. */
bool fits_whole(int rows, int cols)
{
	int x = 0;

	if (rows < 1)
		return false;
	for (int start = 0; start < gl_view.nshown; start += rows) {
		int widest = widest_of(start, start + rows);

		if (x + widest >= cols)
			return false;
		x += widest + gap;
	}
	return true;
}

/* The last column on the screen when column left is the first. */
int last_visible(void)
{
	int count = column_count();
	int x = column_width(gl_view.left) + gap;
	int c;

	for (c = gl_view.left + 1; c < count; c++) {
		int w = column_width(c);

		if (x + w >= gl_view.cols)
			break;
		x += w + gap;
	}
	return c - 1;
}

/* Scrolls by whole columns, as little as it takes, so that the cursor's
 * column is on the screen. */
void keep_cursor_visible(void)
{
	int cc = gl_view.pos / gl_view.height;

	if (cc < gl_view.left) {
		gl_view.left = cc;
		return;
	}
	if (cc <= last_visible())
		return;
	gl_view.left = extend_left(cc, column_width(cc));
}

/* After the window grew or the list shrank, columns before the first
 * one shown come back while the last column stays on the screen, rather
 * than leaving the right of the screen empty. */
void fill_screen(void)
{
	int count = column_count();
	int total = 0;

	if (last_visible() != count - 1)
		return;
	for (int c = gl_view.left; c < count; c++)
		total += column_width(c) + (c > gl_view.left ? gap : 0);
	gl_view.left = extend_left(gl_view.left, total);
}

void lay_out(void)
{
	ioctl(0, TIOCGWINSZ, &gl_env.win);
	gl_view.rows = gl_env.win.ws_row;
	gl_view.cols = gl_env.win.ws_col;
	gl_view.status = gl_view.editing || gl_view.search_length > 0 ||
			 !fits_whole(gl_view.rows, gl_view.cols);
	gl_view.height = gl_view.rows - gl_view.status;
	/* The status row under one row of words, and one column of a cut
	 * word, its mark and the empty last column. */
	gl_view.too_small = gl_view.status &&
			    (gl_view.rows < 2 || gl_view.cols < 3);
	gl_env.too_small = gl_view.too_small;
	if (gl_view.too_small || gl_view.nshown == 0) {
		gl_view.left = 0;
		return;
	}
	if (gl_view.pos >= gl_view.nshown)
		gl_view.pos = gl_view.nshown - 1;
	if (gl_view.left >= column_count())
		gl_view.left = column_count() - 1;
	keep_cursor_visible();
	fill_screen();
}

void draw_element(int i, bool cursor)
{
	menu_element *e = &gl_env.elements[i];
	int room = gl_view.cols - 1 - e->x;

	move_next(i);
	if (cursor)
		underline_on();
	if (e->selected)
		highlight_on();
	if (e->width <= room)
		draw_text(e->text);
	else
		draw_cut(e->text, room);
	highlight_off();
}

void go_to(int x, int y)
{
	tputs(tgoto(gl_env.cm, x, y), 1, my_termprint);
}

/* The cursor's place among the shown words, right-aligned on the status
 * row, always as wide as the count makes it, so that a shorter one
 * covers a longer one. "no match" when nothing is shown. */
int position_text(char *buf, size_t size)
{
	int n = gl_view.nshown;

	if (n == 0)
		return snprintf(buf, size, gl_input >= 0 ? "no match yet"
							 : "no match");
	/* A "+" while more words are still coming in. */
	return snprintf(buf, size, "%*d/%d%s", snprintf(NULL, 0, "%d", n),
			gl_view.pos + 1, n, gl_input >= 0 ? "+" : "");
}

/* Where the position starts, or -1 when the window is too narrow. */
int draw_position(void)
{
	char text[64];
	int length = position_text(text, sizeof text);
	int x = gl_view.cols - 1 - length;

	if (x < 0)
		return -1;
	go_to(x, gl_view.rows - 1);
	my_str(text);
	return x;
}

void draw_status(void)
{
	int right = draw_position();
	int room = (right < 0 ? gl_view.cols - 1 : right - 1);
	int end;

	if (!gl_view.editing && gl_view.search_length == 0)
		return;
	go_to(0, gl_view.rows - 1);
	end = search_draw(room);
	if (gl_view.editing) {
		go_to(end, gl_view.rows - 1);
		tputs(gl_env.ve, 0, my_termprint);
	}
}

/* Moves the cursor to place to, with the screen starting at column
 * left: the whole screen is drawn when it scrolls, else only the two
 * words that change and the position. */
void move_to(int to, int left)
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
	keep_cursor_visible();
	if (gl_view.left != old_left) {
		view_draw();
		return;
	}
	draw_element(old, false);
	draw_element(gl_env.cursor, true);
	if (gl_view.status)
		draw_position();
}

void toggle(void)
{
	menu_element *e = &gl_env.elements[gl_env.cursor];

	e->selected = !e->selected;
	/* As select_element: a new selection moves on, so that a run of
	 * words is picked with the space bar alone. */
	if (e->selected && gl_view.pos + 1 < gl_view.nshown)
		move_to(gl_view.pos + 1, gl_view.left);
	else
		draw_element(gl_env.cursor, true);
}

}

int view_at(int p)
{
	return gl_view.shown ? gl_view.shown[p] : p;
}

void view_draw(void)
{
	clear_term();
	if (gl_view.too_small) {
		my_str("Please enlarge the window.");
		return;
	}
	if (gl_view.nshown > 0) {
		int count = column_count();
		int x = 0;

		for (int c = gl_view.left; c < count; c++) {
			int w = column_width(c);
			int end = (c + 1) * gl_view.height;

			if (c > gl_view.left && x + w >= gl_view.cols)
				break;
			if (end > gl_view.nshown)
				end = gl_view.nshown;
			for (int p = c * gl_view.height; p < end; p++) {
				menu_element *e = &gl_env.elements[view_at(p)];

				e->x = x;
				e->y = p - c * gl_view.height;
				draw_element(view_at(p), false);
			}
			x += w + gap;
		}
		draw_element(gl_env.cursor, true);
	}
	if (gl_view.status)
		draw_status();
}

void view_show(void)
{
	if (!gl_view.shown)
		gl_view.nshown = gl_env.count;
	lay_out();
	view_draw();
}

void view_refilter(void)
{
	int lo = 0;
	int hi = gl_view.nshown;

	/* The shown words are in element order: a binary search finds the
	 * cursor's element among them. */
	while (lo < hi) {
		int mid = lo + (hi - lo) / 2;

		if (view_at(mid) < gl_env.cursor)
			lo = mid + 1;
		else
			hi = mid;
	}
	if (lo < gl_view.nshown && view_at(lo) == gl_env.cursor) {
		gl_view.pos = lo;
	} else {
		gl_view.pos = 0;
		if (gl_view.nshown > 0)
			gl_env.cursor = view_at(0);
	}
	view_show();
}

void view_key(enum menu_key k)
{
	int h = gl_view.height;
	int n = gl_view.nshown;
	int pos = gl_view.pos;
	int screen;

	if (k == KEY_ENTER)
		finish(1);
	if (k == KEY_ESCAPE)
		finish(0);
	if (k == KEY_SEARCH) {
		search_open();
		return;
	}
	if (gl_view.too_small || n == 0)
		return;
	screen = last_visible() - gl_view.left + 1;
	switch (k) {
	case KEY_UP:
		if (pos > 0)
			move_to(pos - 1, gl_view.left);
		break;
	case KEY_DOWN:
		if (pos + 1 < n)
			move_to(pos + 1, gl_view.left);
		break;
	case KEY_LEFT:
		if (pos >= h)
			move_to(pos - h, gl_view.left);
		break;
	case KEY_RIGHT:
		if ((pos / h + 1) * h < n)
			move_to(pos + h, gl_view.left);
		break;
	case KEY_PAGE_DOWN:
		/* A screen on: the columns after the last one shown take
		 * the screen, the cursor keeps its row. */
		if ((pos / h + 1) * h < n) {
			int last = (n - 1) / h * h + pos % h;
			int to = pos + screen * h;
			int left = gl_view.left + screen;

			if (to > last)
				to = last < n ? last : n - 1;

			move_to(to, left < to / h ? left : to / h);
		}
		break;
	case KEY_PAGE_UP:
		if (pos >= h) {
			int to = pos - screen * h >= 0 ? pos - screen * h : pos % h;
			int left = gl_view.left - screen;

			move_to(to, left > 0 ? left : 0);
		}
		break;
	case KEY_HOME:
		if (pos > 0)
			move_to(0, 0);
		break;
	case KEY_END:
		if (pos + 1 < n)
			move_to(n - 1, gl_view.left);
		break;
	case KEY_SPACE:
		toggle();
		break;
	default:
		break;
	}
}

int view_capacity(void)
{
	struct winsize win = gl_env.win;

	ioctl(0, TIOCGWINSZ, &win);
	/* Every column takes one column at least and the gap. */
	return win.ws_row * (win.ws_col / (1 + gap) + 1) + 1;
}

void view_more(int from)
{
	static struct timespec drawn;
	int before = gl_view.nshown;
	struct timespec now;

	if (gl_view.shown) {
		int *more = (int *)realloc(gl_view.shown,
					   sizeof *more * (size_t)(gl_view.nshown +
								   gl_env.count - from + 1));

		if (more) {
			gl_view.shown = more;
			for (int i = from; i < gl_env.count; i++)
				if (search_holds(gl_env.elements[i].text))
					more[gl_view.nshown++] = i;
		}
	} else {
		gl_view.nshown = gl_env.count;
	}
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
	    (before - 1) / gl_view.height <= last_visible()) {
		view_show();
		return;
	}
	/* Otherwise only the count grows; it is drawn a few times a second,
	 * not after every read. */
	clock_gettime(CLOCK_MONOTONIC, &now);
	if ((now.tv_sec - drawn.tv_sec) * 1000 +
		    (now.tv_nsec - drawn.tv_nsec) / 1000000 < 100)
		return;
	drawn = now;
	/* The search line keeps the terminal's cursor at its end. */
	if (gl_view.editing)
		view_draw();
	else
		draw_position();
}
