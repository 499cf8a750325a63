#include <sys/socket.h>

#include "server.h"

void title_listener(int fd)
{
	struct session_out out;
	struct sockaddr_storage addr = sockaddr_storage();
	socklen_t len = sizeof(addr);
	char text[SESSION_PEER_SIZE] = "";
	int port = 0;
	int live = gl_sessions.shared ? gl_sessions.shared->live : 0;

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (fd >= 0) {
		if (getsockname(fd, (struct sockaddr *)&addr, &len) == 0)
			peer_text(&addr, text, &port);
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
