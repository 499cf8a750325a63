/*
 * Writes a single line, JSON or plain, with the count of further refused connections.
 */
#include <unistd.h>

#include "server.h"

void tell_left_out(unsigned long long second, unsigned long long count)
{
	struct session_out out;

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	if (gl_json) {
		// The head takes milliseconds, so second 5 is passed as 5000.
		line_json_head(&out, (long long)second * 1000, "refused",
			       (int)getpid());
		line_add(&out, ",\"more\":");
		line_int(&out, (long long)count);
		line_add(&out, "}\n");
	} else {
		line_add(&out, "Refused ");
		line_int(&out, (long long)count);
		line_add(&out, " more connections.\n");
	}
	put_bytes(out.line, out.len);
}
