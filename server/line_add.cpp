/*
 * Appends without a terminating null; a full line keeps what fitted and sets cut.
 */
#include "server.h"

void line_add(struct session_out *out, const char *str)
{
	for (; *str; str++) {
		if (out->len >= out->size) {
			out->cut = 1;
			return;
		}
		out->line[out->len++] = *str;
	}
}
