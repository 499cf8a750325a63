#include <stdio.h>
#include "program.h"

namespace {

/* Whether the count of selected words is on the screen, to be blanked
 * out when the last selection goes. */
bool count_drawn;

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

/* The count of selected words before the position, as wide as the count
 * of all words makes it (which only grows), so that it always covers
 * the one before; blanks where it goes away. Empty when there is
 * neither. */
int count_text(char *buf, size_t size)
{
	int width = snprintf(NULL, 0, "%d", gl_env.count);

	if (gl_selected > 0)
		return snprintf(buf, size, "%*d selected  ", width, gl_selected);
	if (count_drawn)
		return snprintf(buf, size, "%*s", width + 11, "");
	buf[0] = '\0';
	return 0;
}

}

void view_draw_status(void)
{
	int right = view_draw_position();
	int room = (right < 0 ? gl_view.cols - 1 : right - 1);
	int end;

	if (!gl_view.editing && gl_view.search_length == 0)
		return;
	view_go_to(0, gl_view.rows - 1);
	end = search_draw(room);
	if (gl_view.editing) {
		view_go_to(end, gl_view.rows - 1);
		frame_cap(gl_env.ve);
	}
}

namespace {

/* Places and draws the words of the columns that fit, from column left
 * on. */
void draw_columns(void)
{
	int count = view_columns();
	int x = 0;

	for (int c = gl_view.left; c < count; c++) {
		int w = view_column_width(c);
		int end = (c + 1) * gl_view.height;

		if (c > gl_view.left && !column_fits(x, w, gl_view.cols))
			break;
		if (end > gl_view.nshown)
			end = gl_view.nshown;
		for (int p = c * gl_view.height; p < end; p++) {
			menu_element *e = &gl_env.elements[view_at(p)];

			e->x = x;
			e->y = gl_view.top + p - c * gl_view.height;
			view_draw_element(view_at(p), false);
		}
		x += w + MENU_COLUMN_GAP;
	}
}

}

void view_draw_element(int i, bool cursor)
{
	menu_element *e = &gl_env.elements[i];
	menu_mark marks[MENU_SEARCH_MAX];
	/* Where the search matched, for a search in force; only where the
	 * text searched is the text drawn (no --nth or --with-nth), as the
	 * places of a match in one are none of the other's. */
	int count = gl_view.shown && search_text(i) == shown_text(i)
			    ? search_marks_of(i, marks, MENU_SEARCH_MAX)
			    : 0;

	frame_goto(e->x, e->y);
	frame_marks(cursor, e->selected);
	frame_word_marked(shown_text(i), gl_view.cols - 1 - e->x, marks, count);
}

void view_go_to(int x, int y)
{
	frame_goto(x, y);
	frame_marks(0, 0);
}

int view_draw_position(void)
{
	char count[64];
	char text[64];
	int counted = count_text(count, sizeof count);
	int length = position_text(text, sizeof text);
	int x = gl_view.cols - 1 - length;

	if (x < 0)
		return -1;
	/* The count only where the window has room for it as well. */
	if (counted > 0 && x - counted >= 0) {
		x -= counted;
		count_drawn = gl_selected > 0;
		view_go_to(x, gl_view.rows - 1);
		frame_text(count);
	} else {
		view_go_to(x, gl_view.rows - 1);
	}
	frame_text(text);
	return x;
}

void view_draw(void)
{
	count_drawn = false;
	frame_clear();
	if (gl_view.too_small) {
		frame_marks(0, 0);
		frame_text("Please enlarge the window.");
		return;
	}
	/* Cut to the window, all of it but its last column, as a word is. */
	if (gl_options.header) {
		view_go_to(0, 0);
		frame_word(gl_options.header, gl_view.cols - 1);
	}
	for (int k = 0; k < gl_header_count; k++) {
		view_go_to(0, (gl_options.header != NULL) + k);
		frame_word(gl_header[k], gl_view.cols - 1);
	}
	if (gl_view.nshown > 0) {
		draw_columns();
		view_draw_element(gl_env.cursor, true);
	}
	if (gl_view.status)
		view_draw_status();
}
