#include "program.h"

int pick_at_once(void)
{
	int shown;

	if (!gl_options.select_1 && !gl_options.exit_0)
		return -1;
	/* One word shown or none is known only once every word is in. */
	while (gl_input >= 0)
		if (take_more_words() < 0) {
			fail_words();
			return 1;
		}
	search_start(gl_options.query);
	shown = gl_view.shown ? gl_view.nshown : gl_env.count;
	if (shown == 0 && gl_options.exit_0)
		return 1;
	if (shown == 1 && gl_options.select_1) {
		gl_env.elements[view_at(0)].selected = 1;
		finish(1);
	}
	return -1;
}
