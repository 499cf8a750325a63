#include <errno.h>
#include <unistd.h>

#include "server.h"

/* One write, so that the line cannot be split by another process's
 * writes to the same terminal; what does not fit is cut, never spilled
 * onto a second line. */
void tell_error(const char *a, const char *b, const char *c, const char *d)
{
	const char *parts[] = { "server: ", a, b, c, d };
	char line[1024];
	int len = 0;

	for (const char *p : parts)
		for (; p && *p && len < (int)sizeof(line) - 1; p++)
			line[len++] = *p;
	line[len++] = '\n';
	while (write(2, line, (size_t)len) < 0 && errno == EINTR)
		;
}
