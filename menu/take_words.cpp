#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include "my.h"
#include "program.h"

namespace {

void say(const char *msg)
{
	ssize_t ignored = write(2, msg, (size_t)my_strlen(msg));

	(void)ignored;
}

/* Keys and drawing move to the controlling terminal: standard input
 * carries the words, or belongs to the caller's pipeline. */
bool use_controlling_terminal(void)
{
	int tty = open("/dev/tty", O_RDWR | O_NOCTTY);

	if (tty < 0)
		return false;
	if (tty != 0) {
		if (dup2(tty, 0) != 0) {
			close(tty);
			return false;
		}
		close(tty);
	}
	return true;
}

/* The lines read stay for the whole run: the elements point into them. */
char *lines;

}

int take_words(int count, char **words)
{
	bool from_terminal = isatty(0);

	if (count > 0) {
		setup_elements(count, words);
		if (!gl_env.elements) {
			say("menu: out of memory\n");
			return 1;
		}
	} else if (!from_terminal) {
		size_t size;

		/* One block for the text and 32 bytes an element, with no
		 * vector between: a long listing costs little more than its
		 * own size. */
		lines = read_input(0, &size);
		if (!lines) {
			say(errno == ENOMEM ? "menu: out of memory\n"
					    : "menu: cannot read the words\n");
			return 1;
		}
		if (setup_lines(lines, size) < 0) {
			say("menu: out of memory\n");
			return 1;
		}
	}
	if (gl_env.count == 0) {
		free(lines);
		lines = NULL;
		usage(2);
		return 2;
	}
	if (!from_terminal && !use_controlling_terminal()) {
		say("menu: no controlling terminal\n");
		return 1;
	}
	return -1;
}
