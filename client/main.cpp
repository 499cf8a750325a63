#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "client.h"
#include "my.h"

/* Running out of memory has no message of its own: the client closes the
 * connection and ends with status 1 without a word. */
int main(int argc, char **argv)
{
	char *frame;
	char *name;
	int port;
	int r;

	if (argc < 3)
		error_func("Invalid Input: ./client [host] [port]\n");
	port = chat_port(argv[2]);
	if (port < 0)
		error_func("Invalid Input: ./client [host] [port].\n");
	signal(SIGINT, exit_client);
	signal(SIGALRM, exit_client);
	connect_server(argv[1], port);
	frame = (char *)calloc(FRAME_SIZE + 1, 1);
	if (!frame) {
		close(sockfd);
		error_func("");
	}
	name = log_in(frame);
	r = chat_loop(frame, &name);
	close(sockfd);
	free(frame);
	free(name);
	if (r < 0)
		error_func("");
	return 0;
}
