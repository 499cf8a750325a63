#include <errno.h>
#include <unistd.h>
#include "menu.h"
#include "my.h"

namespace {

/* One write per byte, like my_char, but a byte that cannot be written
 * stops it: a result cut short must not pass for a choice. */
int put(const char *s, size_t n)
{
	for (size_t i = 0; i < n; i++) {
		ssize_t w;

		do
			w = write(1, s + i, 1);
		while (w < 0 && errno == EINTR);
		if (w != 1)
			return -1;
	}
	return 0;
}

}

int put_picked(char after, const char *last)
{
	for (int i = 0; i < gl_env.count; i++) {
		const char *text = gl_env.elements[i].text;

		if (gl_env.elements[i].selected &&
		    (put(text, (size_t)gl_env.elements[i].length) < 0 ||
		     put(&after, 1) < 0))
			return -1;
	}
	return put(last, (size_t)my_strlen(last));
}
