#include <errno.h>
#include <stdlib.h>
#include <unistd.h>
#include "menu.h"

char *read_input(int fd, size_t *size)
{
	size_t have = 0;
	/* Large enough to come from its own mapping, which grows in place
	 * or moves without a copy; only the pages read into cost memory. */
	size_t room = 1 << 20;
	char *text = (char *)malloc(room);

	*size = 0;
	if (!text)
		return NULL;
	for (;;) {
		ssize_t n;

		/* Doubling keeps the copies few; a large block is moved by
		 * remapping its pages, and the room not yet read into is
		 * never touched, so it costs no memory. */
		if (have == room - 1) {
			char *bigger = (char *)realloc(text, room * 2);

			if (!bigger) {
				free(text);
				errno = ENOMEM;
				return NULL;
			}
			text = bigger;
			room *= 2;
		}
		n = read(fd, text + have, room - 1 - have);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			int saved = errno;

			free(text);
			errno = saved;
			return NULL;
		}
		if (n == 0)
			break;
		have += (size_t)n;
	}
	text[have] = '\0';
	*size = have;
	return text;
}
