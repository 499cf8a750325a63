/*
 * Writes one server message, as plain text or wrapped in a JSON entry.
 */
#include <unistd.h>

#include "my.h"
#include "server.h"

int server_line(const char *msg)
{
	struct session_out out;
	int len = my_strlen(msg);

	if (!gl_json)
		return put_bytes(msg, len);
	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_json_head(&out, wall_ms(), "server", (int)getpid());
	line_add(&out, ",\"text\":\"");
	// One final newline is dropped, so "up\n" passes 2 bytes.
	line_json(&out, msg, len > 0 && msg[len - 1] == '\n' ? len - 1 : len);
	line_add(&out, "\"}\n");
	return put_bytes(out.line, out.len);
}
