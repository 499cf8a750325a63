#include <errno.h>
#include <stdlib.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

namespace {

/* Like my_str, one write per byte, but a byte that cannot be written
 * stops it: a result cut short must not pass for a choice. */
int put(const char *s)
{
	for (; *s; s++) {
		ssize_t n;

		do
			n = write(1, s, 1);
		while (n < 0 && errno == EINTR);
		if (n != 1)
			return -1;
	}
	return 0;
}

void fail(void)
{
	const char *msg = "menu: cannot write the picked words\n";
	ssize_t ignored = write(2, msg, (size_t)my_strlen(msg));

	(void)ignored;
	exit(1);
}

}

void quit_term(const char *key)
{
	int i;

	if (!key)
		return;
	if (!my_strcmp(key, "\n")) {
		restore_term();
		for (i = 0; i < gl_env.count; i++) {
			if (gl_env.elements[i].selected &&
			    (put(gl_env.elements[i].text) < 0 || put(" ") < 0))
				fail();
		}
		if (put("\n") < 0)
			fail();
		exit(0);
	}
	if (!my_strcmp(key, "\x1b")) {
		restore_term();
		exit(0);
	}
}
