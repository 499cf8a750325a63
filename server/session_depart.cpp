#include "server.h"

void session_depart(const struct session *s, struct session_out *out)
{
	out->len = 0;
	out->ack = 0;
	out->end = 1;
	line_add(out, "***");
	line_name(out, s->name);
	line_add(out, " disconnected.\n");
}
