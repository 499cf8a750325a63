/*
 * Ends a session: sets the flags in out, then has session_entry build the departure entry through
 * depart_entry.
 */
#include "server.h"

namespace {

/* arg: the reason of a "closed" entry, NULL after "/exit". */
void depart_entry(const struct session *s, struct session_out *out,
		  const void *arg)
{
	const char *reason = (const char *)arg;

	if (s->json) {
		session_json(s, out, reason ? "closed" : "exit",
			     reason ? "reason" : NULL, reason);
	} else {
		line_add(out, "***");
		line_name(out, s->name);
		line_add(out, " disconnected.\n");
	}
}

}

void session_depart(const struct session *s, int why,
		    struct session_out *out)
{
	// Indexed by why, so the order must match the DEPART_ values.
	static const char *const reasons[] = { NULL, "peer", "idle",
					       "stopped" };

	out->ack = 0;
	out->end = 1;
	out->renamed = 0;
	// A stopped plain-text session gets no entry; a JSON one still gets "closed" with its reason.
	if (!s->json && why == DEPART_STOPPED) {
		line_start(out, out->short_line, SESSION_SHORT_SIZE);
		return;
	}
	session_entry(s, out, depart_entry, reasons[why]);
}
