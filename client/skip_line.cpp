/*
 * Discards the rest of an overlong line by reading its pieces into scratch.
 */
#include "client.h"

void skip_line(struct user_input *in)
{
	char scratch[FRAME_SIZE];

	// The line's last piece clears mid_line, which stops the loop.
	while (in->by_line && in->mid_line && read_input(in, scratch) > 0)
		;
}
