#include "server.h"

void session_depart(const struct session *s, int why,
		    struct session_out *out)
{
	static const char *const reasons[] = { NULL, "peer", "idle",
					       "stopped" };
	const char *reason = reasons[why];

	out->ack = 0;
	out->end = 1;
	line_start(out, out->short_line, SESSION_SHORT_SIZE);
	if (!s->json && why == DEPART_STOPPED)
		return;
	do {
		if (s->json) {
			session_json(s, out, reason ? "closed" : "exit",
				     reason ? "reason" : NULL, reason);
		} else {
			line_add(out, "***");
			line_name(out, s->name);
			line_add(out, " disconnected.\n");
		}
	} while (line_again(out));
}
