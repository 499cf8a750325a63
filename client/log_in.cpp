#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client.h"
#include "my.h"

char *log_in(char *frame, struct user_input *in)
{
	char *name;

	my_str("Username: ");
	if (read_input(in, frame) <= 0) {
		close(sockfd);
		error_func("No username.\n");
	}
	name = take_name(frame);
	if (!name) {
		close(sockfd);
		error_func("");
	}
	my_str("\n");
	if (send(sockfd, frame, FRAME_SIZE, MSG_NOSIGNAL) < 0) {
		close(sockfd);
		free(name);
		error_func("Username not sent to server.\n");
	}
	/* A name is one line: the rest of a longer one is no message. */
	skip_line(in);
	return name;
}
