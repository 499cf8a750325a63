#include "server.h"

void session_login(struct session *s, const char *frame,
		   struct session_out *out)
{
	take_name(s->name, frame);
	out->len = 0;
	out->ack = 0;
	out->end = 0;
	line_add(out, "***");
	line_name(out, s->name);
	line_add(out, " connected.\n");
}
