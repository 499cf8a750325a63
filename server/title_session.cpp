#include "server.h"

/* The name as the log shows it: a title is read on a terminal, where a
 * control byte of the user's would act. */
void title_session(const char *name, const struct sockaddr_storage *peer)
{
	struct session_out out;
	char text[SESSION_PEER_SIZE];
	int port;

	peer_text(peer, text, &port);
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (name)
		line_name(&out, name);
	else
		line_add(&out, "connection");
	line_add(&out, " from ");
	line_add(&out, text);
	line_add(&out, " port ");
	line_int(&out, port);
	out.line[out.len < SESSION_SHORT_SIZE ? out.len : SESSION_SHORT_SIZE - 1] = '\0';
	set_title(out.line, NULL, NULL, NULL);
}
