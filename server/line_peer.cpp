/*
 * Continues an open JSON object, hence the leading comma; line_json escapes the text.
 */
#include "server.h"

void line_peer(struct session_out *out, const char *text, int port)
{
	line_add(out, ",\"peer\":\"");
	line_json(out, text, SESSION_PEER_SIZE);
	line_add(out, "\",\"port\":");
	line_int(out, port);
}
