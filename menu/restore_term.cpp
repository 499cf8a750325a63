#include <termcap.h>
#include <unistd.h>
#include "menu.h"

void restore_term(void)
{
	if (gl_env.ve)
		tputs(gl_env.ve, 0, my_termprint);
	clear_term();
	if (gl_env.te)
		tputs(gl_env.te, 1, my_termprint);
	/* A terminal's control word holds its line speed and receiver
	 * flags and is never zero, so a zero word means start_term never
	 * read the settings. */
	if (gl_env.saved_term.c_cflag)
		ioctl(0, TCSETA, &gl_env.saved_term);
	/* From here a signal handler must not write to descriptor 1: it is
	 * about to be the caller's standard output again. */
	gl_env.held = 0;
	/* Descriptor 0 is open while start_term runs, so its duplicate of
	 * descriptor 1 is never 0. */
	if (gl_env.saved_stdout > 0)
		dup2(gl_env.saved_stdout, 1);
}
