#include <errno.h>
#include <poll.h>
#include <termcap.h>
#include <unistd.h>
#include "program.h"

menu_rows gl_rows;

namespace {

/* How long a terminal may take to tell where its cursor is: one answers
 * at once, a slow link within this; past it the menu goes on without. */
const long long answer_wait_ms = 1000;

/* Keys that came with the answer, kept for read_keys. */
char typed[256];
int typed_count;

/* Keeps the n bytes at p as keys, as many as there is room for. */
void keep_keys(const char *p, int n, bool keep)
{
	for (int i = 0; keep && i < n && typed_count < (int)sizeof typed; i++)
		typed[typed_count++] = p[i];
}

/* Reads the answer to the cursor position request, ESC [ row ; column R,
 * and stores the row and column from 0; the bytes around it are keys,
 * kept when keep is set. Returns false when no answer comes in time. */
bool read_answer(int *row, int *col, bool keep)
{
	long long deadline = now_ms() + answer_wait_ms;
	char buf[64];
	int have = 0;

	for (;;) {
		long long rest = deadline - now_ms();
		struct pollfd in = {0, POLLIN, 0};
		int r = 0, c = 0, used = 0;
		ssize_t n;

		if (rest <= 0 || poll(&in, 1, (int)rest) <= 0) {
			if (errno == EINTR && now_ms() < deadline)
				continue;
			return false;
		}
		n = read(0, buf + have, sizeof buf - 1 - (size_t)have);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		have += (int)n;
		buf[have] = '\0';
		for (int i = 0; i < have; i++) {
			const char *p = buf + i;

			if (p[0] != '\x1b' || p[1] != '[')
				continue;
			r = c = 0;
			for (used = 2; p[used] >= '0' && p[used] <= '9'; used++)
				r = r * 10 + (p[used] - '0') % 10000;
			if (p[used] != ';' || used == 2)
				continue;
			int digits = ++used;

			for (; p[used] >= '0' && p[used] <= '9'; used++)
				c = c * 10 + (p[used] - '0') % 10000;
			if (p[used] == 'R' && used > digits && r > 0 && c > 0) {
				*row = r - 1;
				*col = c - 1;
				keep_keys(buf, i, keep);
				keep_keys(p + used + 1, have - i - used - 1, keep);
				return true;
			}
		}
		/* Keep the end, which may be the start of the answer. */
		if (have > 32) {
			keep_keys(buf, have - 32, keep);
			for (int k = 0; k < 32; k++)
				buf[k] = buf[have - 32 + k];
			have = 32;
		}
	}
}

/* Asks the terminal where its cursor is (u7, ESC [ 6 n where the entry
 * has none); false when it does not say. */
bool locate_cursor(int *row, int *col, bool keep)
{
	const char *ask = term_string("u7");

	frame_cap(ask ? ask : "\x1b[6n");
	frame_flush();
	return read_answer(row, col, keep);
}

/* The rows that --height asks of a window of window rows: at most all
 * but one, the line the cursor is on, which stays (and with it what it
 * showed) however much is asked; one in a window of one row. */
int rows_wanted(int window)
{
	int rows = gl_options.height_percent
			   ? (int)((long long)window * gl_options.height / 100)
			   : gl_options.height;
	int most = window > 1 ? window - 1 : 1;

	if (rows < 1)
		rows = 1;
	return rows < most ? rows : most;
}

/* Places the rows from the line below row, with the window's size read
 * afresh: when they would pass the bottom, the terminal scrolls up by
 * line ends written on its last row, as output would scroll it. */
void place_rows(int row)
{
	int window;
	int over;

	ioctl(0, TIOCGWINSZ, &gl_env.win);
	window = gl_env.win.ws_row > 0 ? gl_env.win.ws_row : 1;
	gl_rows.rows = rows_wanted(window);
	if (row >= window)
		row = window - 1;
	over = row + 1 + gl_rows.rows - window;
	if (over > 0) {
		frame_cap(tgoto(gl_env.cm, 0, window - 1));
		for (int i = 0; i < over; i++)
			frame_byte('\n');
		row -= over;
	}
	gl_rows.top = row + 1;
}

}

void rows_take(void)
{
	static bool taken;
	int row = -1;
	int col = 0;

	/* A terminal that does not tell: as if at the bottom, where the
	 * cursor of a shell usually is. */
	/* What was typed before the rows are first drawn was typed blind;
	 * when the menu is continued after a stop, it was typed at the
	 * menu. */
	if (!locate_cursor(&row, &col, taken)) {
		struct winsize win = gl_env.win;

		ioctl(0, TIOCGWINSZ, &win);
		row = win.ws_row > 0 ? win.ws_row - 1 : 0;
		col = 0;
	}
	taken = true;
	gl_rows.x = col;
	place_rows(row);
	way_out_changed();
}

namespace {

/* Set by a resize until the next clear of the rows: a terminal that
 * wraps its lines anew at a new width may have pushed pieces of the
 * former rows below the new ones, where nothing else of the caller's is
 * (the rows were taken below the cursor). */
bool wipe_below;

}

void rows_follow(void)
{
	int row;
	int col;
	int from = gl_rows.top;

	wipe_below = true;

	/* The terminal may have moved the lines when the window changed:
	 * the cursor stayed on the row of the rows where the menu left it,
	 * and tells where they are now. */
	if (locate_cursor(&row, &col, true))
		from = row - frame_row();
	place_rows(from - 1);
	way_out_changed();
}

int rows_keys(char *buf, int room)
{
	int n = typed_count < room ? typed_count : room;

	for (int i = 0; i < n; i++)
		buf[i] = typed[i];
	for (int i = n; i < typed_count; i++)
		typed[i - n] = typed[i];
	typed_count -= n;
	return n;
}

namespace {

/* Hands out the clearing of the rows through cap (each capability
 * string) and out (each byte), the cursor left in them: rows that
 * reach the window's bottom go with one clear to its end (cd); others
 * are cleared one by one (ce), down a row at a time (do), so that
 * clearing costs as little as the whole screen's clear; without ce,
 * blanks. */
void clear_rows(void (*cap)(const char *, int (*)(int)), int (*out)(int))
{
	const char *cd = term_string("cd");
	const char *ce = term_string("ce");
	const char *down = term_string("do");

	cap(tgoto(gl_env.cm, 0, gl_rows.top), out);
	if (cd && (wipe_below || gl_rows.top + gl_rows.rows >= gl_env.win.ws_row)) {
		cap(cd, out);
		return;
	}
	for (int y = 0; y < gl_rows.rows; y++) {
		if (y > 0)
			cap(down ? down : "\n", out);
		if (ce) {
			cap(ce, out);
			continue;
		}
		for (int x = 0; x + 1 < gl_env.win.ws_col; x++)
			out(' ');
		out('\r');
	}
}

void put_cap(const char *cap, int (*out)(int))
{
	tputs(cap, 1, out);
}

/* The text of a capability as it is, padding marks included: what
 * rows_leave hands out is a capability string of its own, which tputs
 * pads when it is written. */
void put_raw(const char *cap, int (*out)(int))
{
	for (; *cap; cap++)
		out((unsigned char)*cap);
}

}

void rows_clear(void)
{
	clear_rows(put_cap, frame_byte);
	wipe_below = false;
	/* The frame's own moves count from here. */
	frame_goto(0, 0);
}

void rows_leave(int (*out)(int))
{
	clear_rows(put_raw, out);
	/* The line the cursor was on may have scrolled off the window:
	 * then the top row is the nearest. */
	put_raw(tgoto(gl_env.cm, gl_rows.top > 0 ? gl_rows.x : 0,
		      gl_rows.top > 0 ? gl_rows.top - 1 : 0),
		out);
}
