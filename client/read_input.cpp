#include <string.h>
#include <unistd.h>

#include "client.h"

namespace {

/* Bytes of the next piece among the n bytes at text: through the first
 * line end, all n when they fill a frame or end the input, else 0 (the
 * line goes on in bytes not read yet). */
int piece_len(const char *text, int n, int ended)
{
	for (int i = 0; i < n; i++)
		if (text[i] == '\n')
			return i + 1;
	return n == FRAME_SIZE || ended ? n : 0;
}

}

/*
 * By line, input is read in chunks rather than a byte at a time, so a
 * chunk may hold the start of the next line or several lines: whatever
 * follows the piece handed out stays in the buffer for the next call.
 */
int read_input(struct user_input *in, char *frame)
{
	int n;

	if (!in->by_line)
		return (int)read(0, frame, FRAME_SIZE);
	for (;;) {
		int take = piece_len(in->buf + in->start, in->end - in->start,
				     in->ended);

		if (take > 0) {
			memcpy(frame, in->buf + in->start, (size_t)take);
			in->start += take;
			in->mid_line = frame[take - 1] != '\n' &&
				       !(in->ended && in->start == in->end);
			return take;
		}
		if (in->ended) {
			in->mid_line = 0;
			return 0;
		}
		memmove(in->buf, in->buf + in->start,
			(size_t)(in->end - in->start));
		in->end -= in->start;
		in->start = 0;
		n = (int)read(0, in->buf + in->end,
			      (size_t)(FRAME_SIZE - in->end));
		if (n <= 0)
			in->ended = 1;
		else
			in->end += n;
	}
}
