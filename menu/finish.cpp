#include <stdlib.h>
#include <unistd.h>
#include "my.h"
#include "program.h"

void finish(int picked)
{
	restore_term();
	if (!picked)
		exit(gl_options.cancel_status);
	if (put_picked(gl_options.after, gl_options.last) < 0) {
		const char *msg = "menu: cannot write the picked words\n";
		ssize_t ignored = write(2, msg, (size_t)my_strlen(msg));

		(void)ignored;
		exit(1);
	}
	exit(0);
}
