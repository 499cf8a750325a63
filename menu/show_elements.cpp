/*
 * Lays the elements out top to bottom in columns, drawing each as soon as it is placed.
 */
#include "menu.h"
#include "my.h"

void show_elements(void)
{
	int column = 0;
	int row = 0;
	int widest = 0;
	int i;

	ioctl(0, TIOCGWINSZ, &gl_env.win);
	gl_env.too_small = 0;
	clear_term();
	for (i = 0; i < gl_env.count; i++) {
		menu_element *e = &gl_env.elements[i];

		// With 24 rows, element 24 opens the second column, past the widest word of the first.
		if (row >= (int)gl_env.win.ws_row) {
			row = 0;
			column = column + widest + MENU_COLUMN_GAP;
			widest = 0;
		}
		if (e->width > widest)
			widest = e->width;
		// Tested for each element, since a later word can still widen the column.
		if (!column_fits(column, widest, (int)gl_env.win.ws_col)) {
			clear_term();
			my_str("Please enlarge the window.");
			gl_env.too_small = 1;
			return;
		}
		e->x = column;
		e->y = row;
		no_underline_refresh(i);
		underline_refresh();
		row = row + 1;
	}
}
