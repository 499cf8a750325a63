#include "program.h"

menu_view gl_view;

namespace {

int width_of(int p)
{
	return gl_env.elements[view_at(p)].width;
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

/* The first column that the screen can show before column l, when the
 * columns from l on that are to stay take total screen columns. */
int extend_left(int l, int total)
{
	for (; l > 0; l--) {
		int w = view_column_width(l - 1);

		if (!column_fits(total + MENU_COLUMN_GAP, w, gl_view.cols))
			break;
		total += MENU_COLUMN_GAP + w;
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

		if (!column_fits(x, widest, cols))
			return false;
		x += widest + MENU_COLUMN_GAP;
	}
	return true;
}

/* After the window grew or the list shrank, columns before the first
 * one shown come back while the last column stays on the screen, rather
 * than leaving the right of the screen empty. */
void fill_screen(void)
{
	int count = view_columns();
	int total = 0;

	if (view_last_visible() != count - 1)
		return;
	for (int c = gl_view.left; c < count; c++)
		total += view_column_width(c) +
			 (c > gl_view.left ? MENU_COLUMN_GAP : 0);
	gl_view.left = extend_left(gl_view.left, total);
}

}

int input_at(int p)
{
	return gl_options.tac ? gl_env.count - 1 - p : p;
}

int view_at(int p)
{
	return gl_view.shown ? gl_view.shown[p] : input_at(p);
}

int view_find(int i)
{
	if (!gl_view.shown)
		return i >= gl_view.nshown ? -1
		       : gl_options.tac ? gl_view.nshown - 1 - i : i;
	for (int p = 0; p < gl_view.nshown; p++)
		if (gl_view.shown[p] == i)
			return p;
	return -1;
}

int view_columns(void)
{
	return (gl_view.nshown + gl_view.height - 1) / gl_view.height;
}

/* A word wider than the window is drawn cut, so no column is wider than
 * what the window can show: all of it but its last column, which stays
 * empty as in show_elements. */
int view_column_width(int c)
{
	int widest = widest_of(c * gl_view.height, (c + 1) * gl_view.height);

	return widest < gl_view.cols - 1 ? widest : gl_view.cols - 1;
}

int view_last_visible(void)
{
	int count = view_columns();
	int x = view_column_width(gl_view.left) + MENU_COLUMN_GAP;
	int c;

	for (c = gl_view.left + 1; c < count; c++) {
		int w = view_column_width(c);

		if (!column_fits(x, w, gl_view.cols))
			break;
		x += w + MENU_COLUMN_GAP;
	}
	return c - 1;
}

void view_keep_cursor_visible(void)
{
	int cc = gl_view.pos / gl_view.height;

	if (cc < gl_view.left) {
		gl_view.left = cc;
		return;
	}
	if (cc <= view_last_visible())
		return;
	gl_view.left = extend_left(cc, view_column_width(cc));
}

void view_lay_out(void)
{
	int rows;

	ioctl(0, TIOCGWINSZ, &gl_env.win);
	gl_view.rows = gl_rows.rows ? gl_rows.rows : gl_env.win.ws_row;
	gl_view.cols = gl_env.win.ws_col;
	gl_view.top = (gl_options.header != NULL) + gl_header_count;
	/* The words take the rows that the header leaves. */
	rows = gl_view.rows - gl_view.top;
	gl_view.status = gl_view.editing || gl_view.search_length > 0 ||
			 !fits_whole(rows, gl_view.cols);
	gl_view.height = rows - gl_view.status;
	/* The status row under one row of words, and one column of a cut
	 * word, its mark and the empty last column. */
	gl_view.too_small = gl_view.status && (rows < 2 || gl_view.cols < 3);
	gl_env.too_small = gl_view.too_small;
	if (gl_view.too_small || gl_view.nshown == 0) {
		gl_view.left = 0;
		return;
	}
	if (gl_view.pos >= gl_view.nshown)
		gl_view.pos = gl_view.nshown - 1;
	if (gl_view.left >= view_columns())
		gl_view.left = view_columns() - 1;
	view_keep_cursor_visible();
	fill_screen();
}

void view_show(void)
{
	if (!gl_view.shown)
		gl_view.nshown = gl_env.count;
	view_lay_out();
	view_draw();
}

void view_refilter(void)
{
	int p = view_find(gl_env.cursor);

	/* Ranked, the cursor starts on the best word. */
	if (p >= 0 && !rank_on()) {
		gl_view.pos = p;
	} else {
		gl_view.pos = 0;
		if (gl_view.nshown > 0)
			gl_env.cursor = view_at(0);
	}
	view_show();
}

int view_capacity(void)
{
	struct winsize win = gl_env.win;

	ioctl(0, TIOCGWINSZ, &win);
	if (gl_rows.rows)
		win.ws_row = (unsigned short)gl_rows.rows;
	/* Every column takes one column at least and the gap. */
	return win.ws_row * (win.ws_col / (1 + MENU_COLUMN_GAP) + 1) + 1;
}
