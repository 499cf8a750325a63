/*
 * Takes the session's name from a frame and builds the login entry, as JSON or plain text.
 */
#include "server.h"

namespace {

void login_entry(const struct session *s, struct session_out *out,
		 const void *arg)
{
	(void)arg;
	if (s->json) {
		session_json(s, out, "login", NULL, NULL);
	} else {
		line_add(out, "***");
		line_name(out, s->name);
		line_add(out, " connected.\n");
	}
}

}

void session_login(struct session *s, const char *frame,
		   struct session_out *out)
{
	// The name must be set first: login_entry reads it from s.
	take_name(s->name, frame);
	out->ack = 0;
	out->end = 0;
	out->renamed = 1;
	session_entry(s, out, login_entry, NULL);
}
