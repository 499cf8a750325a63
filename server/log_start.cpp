/*
 * Writes the listener's opening entry, in the JSON log only: the bound address and port, then the
 * limits, gathered in one buffer and handed to put_bytes once.
 */
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

namespace {

// Brings its own leading comma, so it must follow a field of an object still open.
void put_limit(struct session_out *out, const char *key, int value)
{
	line_add(out, ",\"");
	line_add(out, key);
	line_add(out, "\":");
	line_int(out, value);
}

}

/* The address is what the socket is bound to, the handed one included,
 * so the operator sees where the server really listens. */
void log_start(int fd, const struct server_limits *limits)
{
	struct sockaddr_storage addr = sockaddr_storage();
	socklen_t len = sizeof(addr);
	struct session_out out;
	char text[SESSION_PEER_SIZE] = "";
	int port = 0;

	if (!gl_json)
		return;
	// When getsockname fails the entry is still written, with an empty address and port 0.
	if (getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
		peer_text(&addr, text, &port);
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_json_head(&out, wall_ms(), "server", (int)getpid());
	line_add(&out, ",\"text\":\"Listening.\",\"address\":\"");
	line_json(&out, text, SESSION_PEER_SIZE);
	line_add(&out, "\",\"port\":");
	line_int(&out, port);
	put_limit(&out, "max_sessions", limits->max_sessions);
	put_limit(&out, "max_per_address", limits->max_per_address);
	put_limit(&out, "max_startups", limits->max_startups);
	put_limit(&out, "idle_timeout", limits->idle_timeout);
	line_add(&out, "}\n");
	put_bytes(out.line, out.len);
}
