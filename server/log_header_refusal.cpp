#include "server.h"

/* The reason is one of the parser's fixed phrases: nothing of the peer's
 * bytes reaches the log. */
void log_header_refusal(const struct sockaddr_storage *peer,
			const char *reason)
{
	struct session_out out;

	if (gl_sessions.shared)
		table_count(&gl_sessions.shared->refused[REFUSED_PROXY_PROTOCOL]);
	if (!refusal_admit())
		return;
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_refused(&out, peer, "proxy-protocol");
	if (gl_json) {
		line_add(&out, ",\"reason\":\"");
		line_add(&out, reason);
		line_add(&out, "\"}\n");
	} else {
		line_add(&out, ", ");
		line_add(&out, reason);
		line_add(&out, ".\n");
	}
	put_bytes(out.line, out.len);
}
