#include "my.h"
#include "server.h"

namespace {

/* The argument of a command starts at byte at, but never past the end of
 * the text: bytes after the first NUL are not part of the message. */
const char *argument(const char *frame, int len, int at)
{
	return frame + (len < at ? len : at);
}

}

void session_frame(struct session *s, const char *frame,
		   struct session_out *out)
{
	int len = my_strlen(frame);

	if (!my_strncmp("/exit", frame, 5)) {
		session_depart(s, out);
		return;
	}
	out->len = 0;
	out->ack = 1;
	out->end = 0;
	if (!my_strncmp("/nick", frame, 5)) {
		line_add(out, s->name);
		line_add(out, " has changed to: ");
		take_name(s->name, argument(frame, len, 6));
		line_add(out, s->name);
		line_add(out, "\n");
	} else if (!my_strncmp("/me", frame, 3)) {
		line_add(out, "***");
		line_add(out, s->name);
		line_add(out, " ");
		line_add(out, argument(frame, len, 4));
	} else {
		line_add(out, s->name);
		line_add(out, ": ");
		line_add(out, frame);
	}
}
