#include <errno.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

namespace {

void end_session(int fd, int status)
{
	close(fd);
	exit(status);
}

/* MSG_NOSIGNAL: a peer that has gone makes the send fail with EPIPE
 * instead of killing the session with SIGPIPE. */
int send_ack(int fd)
{
	ssize_t n;

	do
		n = send(fd, "ACK", 3, MSG_NOSIGNAL);
	while (n < 0 && errno == EINTR);
	return n < 0 ? -1 : 0;
}

}

/*
 * A connection that ends part-way through a frame still has the part that
 * arrived handled as that frame, so nothing the user sent is lost; this
 * holds for the login frame too, which logs the user in under what
 * arrived. The session then ends as on any end of the connection without
 * "/exit": the departure line, no "ACK" (the peer has gone), status 0. A
 * connection that ends before the first byte of its login writes nothing.
 * An "ACK" that cannot be sent also means the peer has gone: its departure
 * line comes before the failure's message, so the log shows who left.
 */
void run_session(int fd)
{
	struct session s;
	struct session_out out;
	char frame[FRAME_SIZE + 1];
	int n;

	frame[FRAME_SIZE] = '\0';
	n = read_frame(fd, frame);
	if (n == 0)
		end_session(fd, 0);
	session_login(&s, frame, &out);
	put_bytes(out.line, out.len);
	while (n == FRAME_SIZE) {
		n = read_frame(fd, frame);
		if (n == 0)
			break;
		session_frame(&s, frame, &out);
		put_bytes(out.line, out.len);
		if (out.end)
			end_session(fd, 0);
		if (n == FRAME_SIZE && send_ack(fd) < 0) {
			session_depart(&s, &out);
			put_bytes(out.line, out.len);
			close(fd);
			error_func("Couldn't send ACK.\n");
		}
	}
	session_depart(&s, &out);
	put_bytes(out.line, out.len);
	end_session(fd, 0);
}
