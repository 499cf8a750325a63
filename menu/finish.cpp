#include <stdlib.h>
#include "program.h"

void finish(int picked)
{
	restore_term();
	if (!picked)
		exit(gl_options.cancel_status);
	if (put_picked(gl_options.after, gl_options.last) < 0) {
		put_text(2, "menu: cannot write the picked words\n");
		exit(1);
	}
	exit(0);
}
