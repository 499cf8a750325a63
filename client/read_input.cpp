#include <string.h>
#include <unistd.h>

#include "client.h"

namespace {

/* Bytes to look at before a piece can be told: a line of FRAME_SIZE bytes
 * and its line end, "\r\n" at most. */
const int LOOK = FRAME_SIZE + 2;

/* Hands out len bytes at text as a piece of a line, up to a NUL among
 * them; ended says whether the piece ends its line. A line that the end
 * of input ended gets the line end it lacks: the server takes a name as
 * all but its last byte, so without one "carol" would log in as "caro".
 * Returns the bytes of the piece put in frame. */
int put_piece(struct user_input *in, char *frame, const char *text, int len,
	      int ended)
{
	const char *nul = (const char *)memchr(text, '\0', (size_t)len);

	if (nul) {
		static const char warning[] =
			"A line held a NUL byte: the rest of it was not sent.\n";

		if (write(2, warning, sizeof(warning) - 1) < 0) {
			/* nothing more to do: the line goes out as it is */
		}
		len = (int)(nul - text);
		in->dropping = !ended;
		ended = 1;
	}
	memcpy(frame, text, (size_t)len);
	if (ended && len < FRAME_SIZE)
		frame[len++] = '\n';
	in->mid_line = !ended;
	return len;
}

}

/*
 * By line, input is read in chunks rather than a byte at a time, so a
 * chunk may hold the start of the next line or several lines: whatever
 * follows the piece handed out stays in the buffer for the next call.
 */
int read_input(struct user_input *in, char *frame)
{
	if (!in->by_line) {
		await_input();
		return (int)read(0, frame, FRAME_SIZE);
	}
	for (;;) {
		char *text = in->buf + in->start;
		int avail = in->end - in->start;
		int look = avail < LOOK ? avail : LOOK;
		char *nl = (char *)memchr(text, '\n', (size_t)look);

		if (nl || avail >= LOOK || (in->ended && avail > 0)) {
			/* The line's text, its line end (with a "\r" before
			 * it) left out, as far as it is in the buffer. */
			int len = nl ? (int)(nl - text) : avail;
			int skip = nl ? len + 1 : 0;

			if (nl && len > 0 && text[len - 1] == '\r')
				len--;
			if (in->dropping) {
				in->start += nl ? skip : avail;
				in->dropping = !nl;
				continue;
			}
			if (len <= FRAME_SIZE) {
				in->start += nl ? skip : len;
				return put_piece(in, frame, text, len, 1);
			}
			/* A longer line: this piece and more to come, and the
			 * next must not start like a command. */
			len = FRAME_SIZE;
			if (text[len] == '/')
				len--;
			in->start += len;
			return put_piece(in, frame, text, len, 0);
		}
		if (in->ended) {
			in->mid_line = 0;
			return 0;
		}
		memmove(in->buf, text, (size_t)avail);
		in->end = avail;
		in->start = 0;
		await_input();
		int n = (int)read(0, in->buf + in->end,
				  sizeof(in->buf) - (size_t)in->end);
		if (n <= 0)
			in->ended = 1;
		else
			in->end += n;
	}
}
