#include "program.h"

namespace {

void close_line(void)
{
	gl_view.editing = 0;
	frame_cap(gl_env.vi);
}

}

void view_search_open(const char *key)
{
	gl_view.editing = 1;
	search_typing();
	if (key && search_add(key[0]))
		view_refilter();
	else
		view_show();
}

void view_search_clear(void)
{
	close_line();
	search_empty();
	view_refilter();
}

void view_search_key(enum menu_key k, const char *key)
{
	switch (k) {
	case KEY_ENTER:
		close_line();
		/* With one pick, Enter on the search line picks, as the
		 * search is there to find the one word. */
		if (gl_options.single || gl_options.enter_picks)
			view_key(KEY_ENTER);
		view_show();
		return;
	case KEY_UP:
	case KEY_DOWN:
	case KEY_LEFT:
	case KEY_RIGHT:
	case KEY_PAGE_UP:
	case KEY_PAGE_DOWN:
	case KEY_HOME:
	case KEY_END:
		close_line();
		view_show();
		view_key(k);
		return;
	case KEY_ESCAPE:
		view_search_clear();
		return;
	case KEY_BACKSPACE:
		if (search_back())
			view_refilter();
		return;
	case KEY_CLEAR_LINE:
		if (search_empty())
			view_refilter();
		return;
	case KEY_DELETE_WORD:
		if (search_delete_word())
			view_refilter();
		return;
	case KEY_NONE:
		return;
	default:
		break;
	}
	if (search_add(key[0]))
		view_refilter();
}
