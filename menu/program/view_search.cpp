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
	if (key)
		search_add(key[0]);
	/* The search line shows at once; the words once searched. */
	view_show();
}

void view_search_clear(void)
{
	close_line();
	search_empty();
	search_apply(0);
	view_refilter();
}

int view_search_edits(enum menu_key k)
{
	return gl_view.editing &&
	       (k == KEY_BYTE || k == KEY_SPACE || k == KEY_SEARCH ||
		k == KEY_BACKSPACE || k == KEY_CLEAR_LINE ||
		k == KEY_DELETE_WORD || k == KEY_NONE);
}

int view_search_settle(int may_wait)
{
	if (!search_apply(may_wait))
		return 0;
	view_refilter();
	return 1;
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
	/* The text changes at once; the shown words follow it when the
	 * keys typed are taken (view_search_settle). */
	case KEY_BACKSPACE:
		search_back();
		return;
	case KEY_CLEAR_LINE:
		search_empty();
		return;
	case KEY_DELETE_WORD:
		search_delete_word();
		return;
	case KEY_NONE:
		return;
	default:
		break;
	}
	search_add(key[0]);
}
