/*
 * Starts the entry of a refused connection in either log form and leaves it open: the caller adds
 * its own fields, then the closing brace or full stop.
 */
#include <unistd.h>

#include "server.h"

void line_refused(struct session_out *out,
		  const struct sockaddr_storage *peer, const char *limit)
{
	char text[SESSION_PEER_SIZE];
	int port;

	peer_text(peer, text, &port);
	if (gl_json) {
		line_json_head(out, wall_ms(), "refused", (int)getpid());
		line_peer(out, text, port);
		line_add(out, ",\"limit\":\"");
		line_add(out, limit);
		line_add(out, "\"");
		return;
	}
	line_add(out, "Refused ");
	line_add(out, text);
	line_add(out, " port ");
	line_int(out, port);
	line_add(out, ": ");
	line_add(out, limit);
}
