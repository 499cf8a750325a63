#include "my.h"
#include "server.h"

#define SHOWN(n) (2 * (n))

/* The longest entry of each kind, each byte of a name or a text shown at
 * its widest and each line break of a text followed by the prefix again:
 * none may ever be cut short. */
static_assert(3 + SHOWN(CHAT_NAME_MAX) + sizeof(" disconnected.\n") - 1 <=
	      SESSION_LINE_SIZE, "a login or a departure must fit");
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

/* Plain names and texts never need the spill area. */
static_assert(CHAT_NAME_MAX + sizeof(" has changed to: ") - 1 +
		      (FRAME_SIZE - CHAT_NICK_ARG - 1) + 1 <=
	      SESSION_SHORT_SIZE, "a plain change of name fits the short line");
static_assert(CHAT_NAME_MAX + 2 + FRAME_SIZE + 1 <= SESSION_SHORT_SIZE,
	      "a plain message fits the short line");

namespace {

/* A message or an emote: lead, the name and sep make the prefix of each of
 * its lines. */
struct said {
	const char *kind;
	const char *lead;
	const char *sep;
	const char *text;
};

void said_entry(const struct session *s, struct session_out *out,
		const void *arg)
{
	const struct said *w = (const struct said *)arg;

	if (s->json) {
		session_json(s, out, w->kind, "text", w->text);
	} else {
		line_add(out, w->lead);
		line_name(out, s->name);
		line_add(out, w->sep);
		line_text(out, out->len, w->text);
	}
}

void say(const struct session *s, struct session_out *out, const char *kind,
	 const char *lead, const char *sep, const char *text)
{
	const struct said w = { kind, lead, sep, text };

	session_entry(s, out, said_entry, &w);
}

/* arg: the new name. */
void nick_entry(const struct session *s, struct session_out *out,
		const void *arg)
{
	const char *next = (const char *)arg;

	if (s->json) {
		session_json(s, out, "nick", "new_name", next);
	} else {
		line_name(out, s->name);
		line_add(out, " has changed to: ");
		line_name(out, next);
		line_add(out, "\n");
	}
}

/* The new name is taken before the entry is made, since the entry may be
 * made twice and needs the old name each time. */
void change_name(struct session *s, const char *arg, struct session_out *out)
{
	char next[FRAME_SIZE];

	take_name(next, arg);
	session_entry(s, out, nick_entry, next);
	for (int i = 0; i < FRAME_SIZE; i++)
		s->name[i] = next[i];
	out->renamed = 1;
}

}

void session_frame(struct session *s, const char *frame,
		   struct session_out *out)
{
	int len = my_strlen(frame);

	out->renamed = 0;
	if (!my_strncmp(CHAT_EXIT, frame, CHAT_EXIT_LEN)) {
		session_depart(s, DEPART_EXIT, out);
		return;
	}
	out->ack = 1;
	out->end = 0;
	out->renamed = 0;
	if (!my_strncmp(CHAT_NICK, frame, CHAT_NICK_LEN)) {
		change_name(s, chat_argument(frame, len, CHAT_NICK_ARG), out);
	} else if (!my_strncmp(CHAT_ME, frame, CHAT_ME_LEN)) {
		say(s, out, "emote", "***", " ",
		    chat_argument(frame, len, CHAT_ME_ARG));
	} else {
		say(s, out, "message", "", ": ", frame);
	}
}
