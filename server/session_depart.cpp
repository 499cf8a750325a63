#include "server.h"

void session_depart(const struct session *s, struct session_out *out)
{
	out->ack = 0;
	out->end = 1;
	line_start(out, out->short_line, SESSION_SHORT_SIZE);
	do {
		line_add(out, "***");
		line_name(out, s->name);
		line_add(out, " disconnected.\n");
	} while (line_again(out));
}
