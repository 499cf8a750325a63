/*
 * The floor of a fork-per-connection chat server: accepts, forks, and in
 * the child answers each whole 256-byte frame with "ACK". No log, no
 * parsing, no name. What the chat server costs beyond this is its own.
 */

#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void serve(int fd)
{
	char frame[256];

	for (;;) {
		int got = 0;

		while (got < (int)sizeof(frame)) {
			ssize_t n = read(fd, frame + got, sizeof(frame) - (size_t)got);

			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return;
			got += (int)n;
		}
		if (send(fd, "ACK", 3, MSG_NOSIGNAL) < 0)
			return;
	}
}

}

int main(int argc, char **argv)
{
	struct sockaddr_in addr = {};
	int fd;

	if (argc < 2)
		return 2;
	signal(SIGCHLD, SIG_IGN);
	fd = socket(AF_INET, SOCK_STREAM, 0);
	addr.sin_family = AF_INET;
	addr.sin_port = htons((unsigned short)atoi(argv[1]));
	addr.sin_addr.s_addr = htonl(INADDR_ANY);
	if (fd < 0 || bind(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0 ||
	    listen(fd, SOMAXCONN) < 0)
		return 1;
	for (;;) {
		int conn = accept(fd, NULL, NULL);

		if (conn < 0) {
			if (errno == EINTR || errno == ECONNABORTED)
				continue;
			return 1;
		}
		pid_t pid = fork();
		if (pid == 0) {
			close(fd);
			serve(conn);
			_exit(0);
		}
		close(conn);
	}
}
