#include <errno.h>
#include <string.h>

#include "server.h"

/* The generation goes up first: a session that writes before the
 * listener has opened the file opens it itself, at the same path. */
void reopen_log(void)
{
	struct session_out out;
	int err;

	if (!gl_log_path)
		return;
	__atomic_add_fetch(&gl_sessions.shared->log_generation, 1U,
			   __ATOMIC_SEQ_CST);
	if (open_log() == 0) {
		gl_log_seen = gl_sessions.shared->log_generation;
		return;
	}
	err = errno;
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_add(&out, "Cannot reopen log: ");
	line_add(&out, strerror(err));
	line_add(&out, ".\n");
	if (gl_json) {
		out.line[out.len] = '\0';
		server_line(out.line);
	} else {
		put_bytes(out.line, out.len);
	}
}
