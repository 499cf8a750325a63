/*
 * Ends the process, with a status that tells a cancel, a failed write and success apart.
 */
#include <stdlib.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

void end_menu(int picked, char after, const char *last, int cancel_status,
	      size_t block)
{
	// Must come first: while the menu holds the terminal, descriptor 1 is not the caller's output.
	restore_term();
	if (!picked)
		exit(cancel_status);
	if (put_picked_by(after, last, block) < 0) {
		const char *msg = "menu: cannot write the picked words\n";
		ssize_t ignored = write(2, msg, (size_t)my_strlen(msg));

		(void)ignored;
		exit(1);
	}
	exit(0);
}
