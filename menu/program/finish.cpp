#include <stdint.h>
#include "program.h"

void finish(int picked)
{
	frame_flush();
	/* The picked words in writes as large as they come: a word of
	 * many MiB is one write. */
	end_menu(picked, gl_options.after, gl_options.last,
		 gl_options.cancel_status, SIZE_MAX);
}
