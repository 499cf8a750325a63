#include "server.h"

void session_login(struct session *s, const char *frame,
		   struct session_out *out)
{
	take_name(s->name, frame);
	out->ack = 0;
	out->end = 0;
	line_start(out, out->short_line, SESSION_SHORT_SIZE);
	do {
		if (s->json) {
			session_json(s, out, "login", NULL, NULL);
		} else {
			line_add(out, "***");
			line_name(out, s->name);
			line_add(out, " connected.\n");
		}
	} while (line_again(out));
}
