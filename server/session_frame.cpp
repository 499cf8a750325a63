#include "my.h"
#include "server.h"

#define SHOWN(n) (2 * (n))

/* The longest entry of each kind, each byte of a name or a text shown at
 * its widest and each line break of a text followed by the prefix again:
 * none may ever be cut short. */
static_assert(SHOWN(CHAT_NAME_MAX) + sizeof(" has changed to: ") - 1 +
		      SHOWN(FRAME_SIZE - CHAT_NICK_ARG - 1) + 1 <=
	      SESSION_LINE_SIZE, "a change of name must fit");
static_assert((SHOWN(CHAT_NAME_MAX) + 2) +
		      FRAME_SIZE * (1 + SHOWN(CHAT_NAME_MAX) + 2) + 1 <=
	      SESSION_LINE_SIZE, "a message must fit");
static_assert((3 + SHOWN(CHAT_NAME_MAX) + 1) +
		      (FRAME_SIZE - CHAT_ME_ARG) *
			      (1 + 3 + SHOWN(CHAT_NAME_MAX) + 1) + 1 <=
	      SESSION_LINE_SIZE, "an emote must fit");
static_assert(3 + SHOWN(CHAT_NAME_MAX) + sizeof(" disconnected.\n") - 1 <=
	      SESSION_LINE_SIZE, "a departure must fit");

void session_frame(struct session *s, const char *frame,
		   struct session_out *out)
{
	int len = my_strlen(frame);

	if (!my_strncmp(CHAT_EXIT, frame, CHAT_EXIT_LEN)) {
		session_depart(s, out);
		return;
	}
	out->len = 0;
	out->ack = 1;
	out->end = 0;
	if (!my_strncmp(CHAT_NICK, frame, CHAT_NICK_LEN)) {
		line_name(out, s->name);
		line_add(out, " has changed to: ");
		take_name(s->name, chat_argument(frame, len, CHAT_NICK_ARG));
		line_name(out, s->name);
		line_add(out, "\n");
	} else if (!my_strncmp(CHAT_ME, frame, CHAT_ME_LEN)) {
		line_add(out, "***");
		line_name(out, s->name);
		line_add(out, " ");
		line_text(out, out->len, chat_argument(frame, len, CHAT_ME_ARG));
	} else {
		line_name(out, s->name);
		line_add(out, ": ");
		line_text(out, out->len, frame);
	}
}
