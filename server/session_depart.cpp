#include "server.h"

void session_depart(const struct session *s, int by_exit,
		    struct session_out *out)
{
	out->ack = 0;
	out->end = 1;
	line_start(out, out->short_line, SESSION_SHORT_SIZE);
	do {
		if (s->json) {
			session_json(s, out, by_exit ? "exit" : "closed", NULL,
				     NULL);
		} else {
			line_add(out, "***");
			line_name(out, s->name);
			line_add(out, " disconnected.\n");
		}
	} while (line_again(out));
}
