#include <fcntl.h>
#include <unistd.h>
#include "menu.h"

void start_term(void)
{
	struct termio mode;
	const char *name;
	int tty;

	ioctl(0, TCGETA, &gl_env.saved_term);
	mode = gl_env.saved_term;
	mode.c_lflag &= 0xfff4;
	/* A read returns once 3 bytes are in, or 0.1 s after the last one:
	 * an arrow key's bytes come together, and a lone key still comes.
	 * A read can hold several keys all the same; the caller cuts them. */
	mode.c_cc[VMIN] = 3;
	mode.c_cc[VTIME] = 1;
	ioctl(0, TCSETA, &mode);
	name = ttyname(0);
	tty = name ? open(name, O_WRONLY) : -1;
	gl_env.saved_stdout = dup(1);
	/* Unless the terminal took descriptor 1, drawing would land in the
	 * caller's standard output; the caller must not go on then. */
	gl_env.held = tty >= 0 && dup2(tty, 1) == 1;
	gl_env.cursor = 0;
}
