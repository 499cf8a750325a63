#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client.h"
#include "my.h"

namespace {

int rename_user(const char *frame, char **name)
{
	free(*name);
	*name = take_name(chat_argument(frame, my_strlen(frame),
					CHAT_NICK_ARG));
	return *name ? 0 : -1;
}

}

/*
 * The frame is cleared before each read so that it holds exactly what the
 * read returned, then zero bytes; its last byte, past the FRAME_SIZE bytes
 * that travel, stays 0, so no scan of the text runs off the buffer. A
 * failed read of the acknowledgement (a reset) means the server has gone,
 * as an orderly end does: prompting again would only lose the next line.
 * A line that was sent and not acknowledged may not be in the log: that
 * is a failure, whatever ended the wait.
 */
int chat_loop(char *frame, char **name, struct user_input *in)
{
	ssize_t n;

	for (;;) {
		for (int i = 0; i < FRAME_SIZE; i++)
			frame[i] = '\0';
		my_str(*name);
		my_str(": ");
		if (read_input(in, frame) <= 0) {
			my_str("Could not read.\n");
			return 0;
		}
		/* MSG_NOSIGNAL: a server that has gone is a failed send, not a
		 * SIGPIPE that kills the client. */
		if (send(sockfd, frame, FRAME_SIZE, MSG_NOSIGNAL) < 0) {
			say_failure("Cannot send message to host.\n");
			return 1;
		}
		if (!my_strncmp(CHAT_NICK, frame, CHAT_NICK_LEN)) {
			if (rename_user(frame, name) < 0)
				return -1;
		} else if (!my_strncmp(CHAT_EXIT, frame, CHAT_EXIT_LEN)) {
			my_str("Exiting Client.\n");
			return 0;
		}
		alarm(ACK_WAIT);
		n = read(sockfd, frame, FRAME_SIZE);
		if (n <= 0) {
			say_failure("No ack from server.\n");
			return 1;
		}
		alarm(0);
	}
}
