/*
 * Logs a failed fork: the fixed text alone in the plain log, an object that also names the peer in
 * the JSON one.
 */
#include <unistd.h>

#include "server.h"

void log_fork_failure(const struct sockaddr_storage *peer)
{
	struct session_out out;
	char text[SESSION_PEER_SIZE];
	int port;

	if (!gl_json) {
		server_line("Error forking.\n");
		return;
	}
	peer_text(peer, text, &port);
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_json_head(&out, wall_ms(), "server", (int)getpid());
	line_add(&out, ",\"text\":\"Error forking.\"");
	line_peer(&out, text, port);
	line_add(&out, "}\n");
	put_bytes(out.line, out.len);
}
