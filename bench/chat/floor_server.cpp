/*
 * The floor of a fork-per-connection chat server: accepts, forks, and in
 * the child answers each whole 256-byte frame with "ACK". No parsing, no
 * name. What the chat server costs beyond this is its own.
 *
 *   chat_floor_server PORT [log] [login]
 *
 * With "log", each frame's text up to its first NUL also goes to standard
 * output in one write before its "ACK", as the chat server's log line
 * does: the floor of the I/O that a chat server must do. With "login",
 * the first frame of a connection gets no "ACK", as a chat login does not.
 */

#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <string.h>
#include <unistd.h>

namespace {

void serve(int fd, bool log, bool login)
{
	char frame[256];

	for (bool first = true;; first = false) {
		int got = 0;

		while (got < (int)sizeof(frame)) {
			ssize_t n = read(fd, frame + got, sizeof(frame) - (size_t)got);

			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return;
			got += (int)n;
		}
		if (log) {
			size_t len = 0;

			while (len < sizeof(frame) && frame[len])
				len++;
			if (write(1, frame, len) != (ssize_t)len)
				return;
		}
		if (first && login)
			continue;
		if (send(fd, "ACK", 3, MSG_NOSIGNAL) < 0)
			return;
	}
}

}

/* Listens as the chat server does, on IPv6 and IPv4 with one socket, so
 * that both serve IPv4 peers through the same path. */
int main(int argc, char **argv)
{
	struct sockaddr_in6 addr = {};
	bool log = false;
	bool login = false;
	int off = 0;
	int fd;

	if (argc < 2)
		return 2;
	for (int i = 2; i < argc; i++) {
		log = log || strcmp(argv[i], "log") == 0;
		login = login || strcmp(argv[i], "login") == 0;
	}
	signal(SIGCHLD, SIG_IGN);
	fd = socket(AF_INET6, SOCK_STREAM, 0);
	addr.sin6_family = AF_INET6;
	addr.sin6_port = htons((unsigned short)atoi(argv[1]));
	addr.sin6_addr = in6addr_any;
	if (fd < 0 ||
	    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) < 0 ||
	    bind(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0 ||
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
			serve(conn, log, login);
			_exit(0);
		}
		close(conn);
	}
}
