/*
 * Writes the process title from the listening socket's address and the count of live sessions; a
 * negative fd gives the other form, such as "stopping, 1 session left".
 */
#include <sys/socket.h>

#include "server.h"

/* The title changes twice for each connection, the address never: it is
 * asked of the socket once. */
void title_listener(int fd)
{
	static int known = -1;
	static char text[SESSION_PEER_SIZE];
	static int port;
	struct session_out out;
	int live = gl_sessions.shared ? gl_sessions.shared->live : 0;

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (fd >= 0) {
		if (fd != known) {
			struct sockaddr_storage addr = sockaddr_storage();
			socklen_t len = sizeof(addr);

			// Cleared first, so that a failed getsockname shows an empty address and port 0, not
			// the previous socket's.
			text[0] = '\0';
			port = 0;
			if (getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
				peer_text(&addr, text, &port);
			// Set after a failure too, so the same fd is not asked again.
			known = fd;
		}
		line_add(&out, "listening on ");
		line_add(&out, text);
		line_add(&out, " port ");
		line_int(&out, port);
		line_add(&out, ", ");
	} else {
		line_add(&out, "stopping, ");
	}
	line_int(&out, live);
	line_add(&out, live == 1 ? " session" : " sessions");
	if (fd < 0)
		line_add(&out, " left");
	out.line[out.len] = '\0';
	set_title(out.line, NULL, NULL, NULL);
}
