#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <unistd.h>
#include "program.h"

namespace {

/* Large enough for a whole screen of a large window, so that a change is
 * one write; a larger change is written as the buffer fills. */
char bytes[MENU_FRAME_SIZE];
size_t have;
bool underline;
bool standout;
int move_safe = -1;
int last_row;

/* The match rendition: what starts and ends it (NULL: none), and
 * whether its end ends the marks too (sgr0), which then start again. */
bool match_loaded;
char match_start[64];
const char *match_end;
bool match_ends_all;
bool matching;

void load_match(void)
{
	const char *no_color = getenv("NO_COLOR");
	char *af = tgetstr("AF", NULL);
	char *op = tgetstr("op", NULL);
	char *md = tgetstr("md", NULL);
	char *me = tgetstr("me", NULL);
	const char *start = NULL;

	match_loaded = true;
	if (no_color && *no_color)
		return;
	/* Red, as a colour of its own, where the terminal has one. */
	if (tgetnum("Co") >= 8 && af && op) {
		start = tgoto(af, 0, 1);
		match_end = op;
	} else if (md && me) {
		start = md;
		match_end = me;
		match_ends_all = true;
	}
	if (!start || strlen(start) >= sizeof match_start) {
		match_end = NULL;
		return;
	}
	memcpy(match_start, start, strlen(start) + 1);
}

/* Starts (1) or ends (0) the match rendition: put_marked's emphasis. */
void frame_match(int on)
{
	if (!match_loaded)
		load_match();
	if (!match_end || on == (int)matching)
		return;
	matching = on;
	if (on) {
		frame_cap(match_start);
		return;
	}
	frame_cap(match_end);
	if (match_ends_all) {
		bool under = underline;
		bool stand = standout;

		underline = standout = false;
		frame_marks(under, stand);
	}
}

/* Writes what is gathered, all of it unless the terminal fails. */
void write_out(void)
{
	size_t done = 0;

	while (done < have) {
		ssize_t n = write(1, bytes + done, have - done);

		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += (size_t)n;
	}
	have = 0;
}

/* Ends both marks as highlight_off does: an entry may end the two with
 * one string, so neither is trusted to leave the other on. */
void marks_off(void)
{
	frame_cap(gl_env.se);
	frame_cap(gl_env.ue);
	underline = false;
	standout = false;
}

}

int frame_byte(int c)
{
	if (have == sizeof bytes)
		write_out();
	bytes[have++] = (char)c;
	return c;
}

void frame_text(const char *text)
{
	size_t n = strlen(text);

	if (n > sizeof bytes - have)
		write_out();
	if (n > sizeof bytes) {
		for (; *text; text++)
			frame_byte(*text);
		return;
	}
	memcpy(bytes + have, text, n);
	have += n;
}

void frame_cap(const char *cap)
{
	if (cap)
		tputs(cap, 1, frame_byte);
}

void frame_clear(void)
{
	if (gl_rows.rows) {
		rows_clear();
		return;
	}
	if (gl_env.cl)
		tputs(gl_env.cl, gl_env.win.ws_row ? gl_env.win.ws_row : 1,
		      frame_byte);
}

void frame_goto(int x, int y)
{
	/* A terminal that cannot move safely in standout mode ("ms") gets
	 * the marks ended first. */
	if (move_safe < 0)
		move_safe = term_flag("ms");
	if ((underline || standout) && !move_safe)
		marks_off();
	last_row = y;
	/* Inline, the view's rows start at the first of the menu's. */
	tputs(tgoto(gl_env.cm, x, y + gl_rows.top), 1, frame_byte);
}

int frame_row(void)
{
	return last_row;
}

void frame_marks(int under, int stand)
{
	if ((underline && !under) || (standout && !stand))
		marks_off();
	if (under && !underline)
		frame_cap(gl_env.us);
	if (stand && !standout)
		frame_cap(gl_env.so);
	underline = under;
	standout = stand;
}

int frame_word(const char *text, int columns)
{
	return put_word(text, columns, frame_byte);
}

int frame_word_marked(const char *text, int columns, const menu_mark *marks,
		      int count)
{
	return put_marked(text, columns, marks, count, frame_byte, frame_match);
}

void frame_flush(void)
{
	/* Between two changes the terminal is left in the plain rendition,
	 * as after every drawing of the described routines. */
	frame_marks(0, 0);
	write_out();
}
