#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "program.h"

namespace {

/* Writes all of the n bytes at s on standard output; false when it
 * cannot. */
bool write_whole(const char *s, size_t n)
{
	while (n > 0) {
		ssize_t w = write(1, s, n);

		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return false;
		s += w;
		n -= (size_t)w;
	}
	return true;
}

/* The search in force goes out ahead of the picked words, ended as
 * they are, on the caller's standard output: the terminal is given
 * back first. */
[[noreturn]] void finish_with_query(void)
{
	const char *query = gl_options.filter ? gl_options.filter
					      : gl_view.search;

	restore_term();
	if (!write_whole(query, strlen(query)) ||
	    !write_whole(&gl_options.after, 1) ||
	    put_picked_by(gl_options.after, gl_options.last, SIZE_MAX) < 0) {
		put_text(2, "menu: cannot write the picked words\n");
		exit(1);
	}
	exit(0);
}

}

void finish(int picked)
{
	frame_flush();
	if (picked && gl_options.print_query)
		finish_with_query();
	/* The picked words in writes as large as they come: a word of
	 * many MiB is one write. */
	end_menu(picked, gl_options.after, gl_options.last,
		 gl_options.cancel_status, SIZE_MAX);
}
