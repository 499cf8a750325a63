/*
 * Points out at the caller's buffer and empties it, before anything is added.
 */
#include "server.h"

void line_start(struct session_out *out, char *line, int size)
{
	out->line = line;
	out->size = size;
	out->len = 0;
	out->cut = 0;
}
