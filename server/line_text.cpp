#include "server.h"

/*
 * Every line of the log must say who speaks, or a line break in a message
 * would forge a line of another user or of the server: each line that a
 * text starts gets the entry's prefix again. The entry must also end its
 * line, or the next session's line would run on from it. Control bytes
 * other than tab and line break are shown, not obeyed, as in line_name.
 */
void line_text(struct session_out *out, int prefix_len, const char *text)
{
	for (; *text; text++) {
		unsigned char c = (unsigned char)*text;

		if (out->len > out->size - 2 - prefix_len) {
			out->cut = 1;
			return;
		}
		if (c == '\n') {
			out->line[out->len++] = '\n';
			if (!text[1])
				return;
			for (int i = 0; i < prefix_len; i++)
				out->line[out->len++] = out->line[i];
			continue;
		}
		line_shown(out, c);
	}
	if (out->len < out->size)
		out->line[out->len++] = '\n';
	else
		out->cut = 1;
}
