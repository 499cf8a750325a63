#include "server.h"

/* A flood of refused connections must not fill the disk with their
 * entries: a second's worth is at most REFUSALS_LOGGED entries and one
 * count of the rest, whichever processes refuse. */
void log_refusal(const struct sockaddr_storage *peer, const char *limit,
		 int max)
{
	struct session_out out;
	int kind = refusal_kind(limit);

	if (kind < REFUSED_KINDS && gl_sessions.shared)
		table_count(&gl_sessions.shared->refused[kind]);
	if (!refusal_admit())
		return;
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_refused(&out, peer, limit);
	if (max >= 0) {
		line_add(&out, gl_json ? ",\"max\":" : " ");
		line_int(&out, max);
	}
	line_add(&out, gl_json ? "}\n" : ".\n");
	put_bytes(out.line, out.len);
}
