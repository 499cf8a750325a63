#include "server.h"

/* The longest entry: a change of name, both names of control bytes. It
 * must fit one write, which a pipe takes whole. */
static_assert(JSON_HEAD_MAX + sizeof(",\"peer\":\"") + SESSION_PEER_SIZE +
			      sizeof("\",\"port\":65535,\"name\":\"") +
			      JSON_BYTE_MAX * CHAT_NAME_MAX +
			      sizeof("\",\"new_name\":\"") +
			      JSON_BYTE_MAX * FRAME_SIZE + sizeof("\"}\n") <=
		      LOG_WRITE_MAX,
	      "a JSON entry fits one write");
static_assert(LOG_WRITE_MAX <= SESSION_LINE_SIZE,
	      "a JSON entry fits the spill area");

void session_json(const struct session *s, struct session_out *out,
		  const char *kind, const char *key, const char *value)
{
	line_json_head(out, s->now_ms, kind, s->pid);
	line_add(out, ",\"peer\":\"");
	line_json(out, s->peer, SESSION_PEER_SIZE);
	if (out->len > out->size - 32) {
		out->cut = 1;
		return;
	}
	line_add(out, "\",\"port\":");
	line_int(out, s->peer_port);
	line_add(out, ",\"name\":\"");
	line_json(out, s->name, CHAT_NAME_MAX);
	if (key) {
		line_add(out, "\",\"");
		line_add(out, key);
		line_add(out, "\":\"");
		line_json(out, value, FRAME_SIZE);
	}
	line_add(out, "\"}\n");
}
