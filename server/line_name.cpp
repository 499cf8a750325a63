#include "server.h"

/* A name is shown on one line, between other words: a line break in it
 * would let its owner write a line in someone else's name, and an escape
 * would drive the operator's terminal. Bytes from 0x80 up stay, so that
 * names in UTF-8 read as they were typed. */
void line_name(struct session_out *out, const char *name)
{
	for (int i = 0; i < CHAT_NAME_MAX && name[i]; i++) {
		unsigned char c = (unsigned char)name[i];

		if (out->len > out->size - 2) {
			out->cut = 1;
			return;
		}
		line_shown(out, c);
	}
}
