/*
 * Writes the one log entry of a reload, as JSON or plain text, built whole in a local buffer and
 * put out by a single call.
 */
#include <unistd.h>

#include "server.h"

void log_reload(int taken)
{
	struct session_out out;
	const char *text = taken ? "Server reloaded." :
				   "Server reloaded; its sessions were not "
				   "taken over.";

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (gl_json) {
		line_json_head(&out, wall_ms(), "reload", (int)getpid());
		line_add(&out, ",\"text\":\"");
		// Added without escaping: both texts must stay free of quotes, backslashes and control
		// bytes.
		line_add(&out, text);
		line_add(&out, "\",\"sessions\":");
		// Read after main has called reap_sessions for those that ended during the exec.
		line_int(&out, gl_sessions.shared->live);
		line_add(&out, "}\n");
	} else {
		line_add(&out, text);
		line_add(&out, "\n");
	}
	put_bytes(out.line, out.len);
}
