#include <errno.h>
#include <unistd.h>

#include "server.h"

/* TCP may deliver a frame in pieces; handling each piece as a frame would
 * log one message as several and acknowledge it more than once. The frame
 * is cleared first so that a short last piece shows no earlier bytes. */
int read_frame(int fd, char *frame)
{
	int got = 0;
	ssize_t n;

	for (int i = 0; i < FRAME_SIZE; i++)
		frame[i] = '\0';
	while (got < FRAME_SIZE) {
		n = read(fd, frame + got, (size_t)(FRAME_SIZE - got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += (int)n;
	}
	return got;
}
