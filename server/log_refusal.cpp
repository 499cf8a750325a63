#include <unistd.h>

#include "server.h"

namespace {

/* Refusals logged in the current second, and those left out since the
 * last one told. */
long long window_start = -1;
int logged_in_window;
long long left_out;

void put_entry(struct session_out *out)
{
	put_bytes(out->line, out->len);
}

}

void flush_refusals(void)
{
	struct session_out out;

	if (!left_out)
		return;
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (gl_json) {
		line_json_head(&out, wall_ms(), "refused", (int)getpid());
		line_add(&out, ",\"more\":");
		line_int(&out, left_out);
		line_add(&out, "}\n");
	} else {
		line_add(&out, "Refused ");
		line_int(&out, left_out);
		line_add(&out, " more connections.\n");
	}
	left_out = 0;
	put_entry(&out);
}

/* A flood of refused connections must not fill the disk with their
 * entries: a second's worth is at most REFUSALS_LOGGED entries and one
 * count of the rest. */
void log_refusal(const struct sockaddr_storage *peer, const char *limit,
		 int max)
{
	struct session_out out;
	long long now = mono_ms();
	int kind = refusal_kind(limit);

	if (kind < REFUSED_KINDS && gl_sessions.shared)
		table_count(&gl_sessions.shared->refused[kind]);
	if (window_start < 0 || now - window_start >= 1000) {
		window_start = now;
		logged_in_window = 0;
	}
	if (logged_in_window >= REFUSALS_LOGGED) {
		left_out++;
		return;
	}
	flush_refusals();
	logged_in_window++;
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_refused(&out, peer, limit);
	if (max >= 0) {
		line_add(&out, gl_json ? ",\"max\":" : " ");
		line_int(&out, max);
	}
	line_add(&out, gl_json ? "}\n" : ".\n");
	put_entry(&out);
}
