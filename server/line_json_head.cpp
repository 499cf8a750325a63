/*
 * Starts a JSON object and leaves it open for further fields.
 */
#include "server.h"

void line_json_head(struct session_out *out, long long ms, const char *kind,
		    int pid)
{
	// Checked before anything is written, since line_int ignores size.
	if (out->len > out->size - JSON_HEAD_MAX) {
		out->cut = 1;
		return;
	}
	line_add(out, "{\"time\":\"");
	line_time(out, ms);
	line_add(out, "\",\"kind\":\"");
	line_add(out, kind);
	line_add(out, "\",\"pid\":");
	line_int(out, pid);
}
