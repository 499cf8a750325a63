/*
 * Runs the metrics endpoint's HTTP exchange on nonblocking sockets, at most one step per client in
 * each call. A slot is reading while len is 0, sending while sent is below len, and waiting for
 * the peer's end once the two are equal; an fd of -1 marks it free. metrics_serve picks the step
 * from these fields and the poll events, and closes clients past their deadline.
 */
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "my.h"
#include "server.h"

namespace {

void drop(struct metrics_client *c)
{
	close(c->fd);
	c->fd = -1;
}

void add(char *buf, int *len, int size, const char *s)
{
	for (; *s && *len < size; s++)
		buf[(*len)++] = *s;
}

/* The end of the request's head, or -1 while it has not come. */
int head_end(const struct metrics_client *c)
{
	// The blank line counts as part of the head: "GET / HTTP/1.0" and two bare newlines at 14 and
	// 15 give 16.
	for (int i = 0; i + 1 < c->got; i++) {
		if (c->in[i] == '\n' && c->in[i + 1] == '\n')
			return i + 2;
		if (i + 3 < c->got && c->in[i] == '\r' && c->in[i + 1] == '\n' &&
		    c->in[i + 2] == '\r' && c->in[i + 3] == '\n')
			return i + 4;
	}
	return -1;
}

void reply(struct metrics_client *c, int status)
{
	static const char *const reasons[] = { "200 OK", "400 Bad Request",
					       "404 Not Found",
					       "405 Method Not Allowed" };
	// The 256 bytes held back leave room for the status line and headers.
	char body[METRICS_REPLY_MAX - 256];
	char digits[16];
	int body_len;
	int n = 0;
	const char *reason = status == 200 ? reasons[0] :
			     status == 404 ? reasons[2] :
			     status == 405 ? reasons[3] : reasons[1];

	if (status == 200) {
		body_len = metrics_render(body, (int)sizeof(body));
	} else {
		body_len = 0;
		// Skips the number, so "404 Not Found" has the body "Not Found".
		add(body, &body_len, (int)sizeof(body), reason + 4);
		add(body, &body_len, (int)sizeof(body), "\n");
	}
	c->len = 0;
	add(c->out, &c->len, METRICS_REPLY_MAX, "HTTP/1.1 ");
	add(c->out, &c->len, METRICS_REPLY_MAX, reason);
	add(c->out, &c->len, METRICS_REPLY_MAX,
	    status == 200 ? "\r\nContent-Type: text/plain; version=0.0.4; "
			    "charset=utf-8" :
			    "\r\nContent-Type: text/plain; charset=utf-8");
	if (status == 405)
		add(c->out, &c->len, METRICS_REPLY_MAX, "\r\nAllow: GET, HEAD");
	add(c->out, &c->len, METRICS_REPLY_MAX, "\r\nContent-Length: ");
	int v = body_len;
	do {
		digits[n++] = (char)('0' + v % 10);
		v /= 10;
	} while (v);
	while (n > 0 && c->len < METRICS_REPLY_MAX)
		c->out[c->len++] = digits[--n];
	add(c->out, &c->len, METRICS_REPLY_MAX,
	    "\r\nConnection: close\r\n\r\n");
	// HEAD is told the length of the body but does not get it.
	bool head = c->got >= 5 && !my_strncmp(c->in, "HEAD ", 5);
	for (int i = 0; !head && i < body_len && c->len < METRICS_REPLY_MAX; i++)
		c->out[c->len++] = body[i];
	c->sent = 0;
}

/* A slot for a new client, or NULL when all are taken. */
struct metrics_client *free_slot(void)
{
	for (struct metrics_client &c : *gl_metrics.clients)
		if (c.fd < 0)
			return &c;
	return NULL;
}

void take_new(void)
{
	// Enough turns to fill every slot and turn one caller away, yet bounded, so a stream of
	// connections cannot hold up the listener.
	for (int i = 0; i < METRICS_CLIENTS + 1; i++) {
		int fd = accept4(gl_metrics.fd, NULL, NULL,
				 SOCK_NONBLOCK | SOCK_CLOEXEC);
		struct metrics_client *c;

		if (fd < 0)
			return;
		c = free_slot();
		// Left in the queue, the connection would keep the listening socket readable and poll
		// returning at once.
		if (!c) {
			close(fd);
			continue;
		}
		c->fd = fd;
		c->got = 0;
		c->sent = 0;
		c->len = 0;
		c->deadline = mono_ms() + METRICS_CLIENT_MS;
	}
}

void write_reply(struct metrics_client *c);

void read_request(struct metrics_client *c)
{
	// The room is never 0, which recv would answer like a closed peer: a full buffer gets its
	// reply below, and len then rules out another read.
	ssize_t r = recv(c->fd, c->in + c->got,
			 (size_t)(METRICS_REQUEST_MAX - c->got), 0);
	int end;

	if (r < 0 && (errno == EAGAIN || errno == EINTR))
		return;
	if (r <= 0) {
		drop(c);
		return;
	}
	c->got += (int)r;
	end = head_end(c);
	if (end >= 0)
		reply(c, metrics_status(c->in, end));
	else if (c->got == METRICS_REQUEST_MAX)
		reply(c, 400);
	/* Most replies go out whole at once, without another wait. */
	if (c->len > 0)
		write_reply(c);
}

/* After the whole reply the client has had its answer: the connection
 * is shut for writing and closed at the client's end (or its deadline),
 * so that a request sent in more bytes than were read cannot turn the
 * close into a reset that loses the reply. */
void write_reply(struct metrics_client *c)
{
	ssize_t w = send(c->fd, c->out + c->sent, (size_t)(c->len - c->sent),
			 MSG_NOSIGNAL);

	if (w < 0 && (errno == EAGAIN || errno == EINTR))
		return;
	if (w <= 0) {
		drop(c);
		return;
	}
	c->sent += (int)w;
	if (c->sent == c->len)
		shutdown(c->fd, SHUT_WR);
}

void read_to_end(struct metrics_client *c)
{
	char sink[512];
	ssize_t r = recv(c->fd, sink, sizeof(sink), 0);

	if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR))
		drop(c);
}

}

void metrics_serve(const struct pollfd *fds, int n)
{
	long long now = mono_ms();
	int k = 1;

	if (gl_metrics.fd < 0 || n <= 0)
		return;
	for (struct metrics_client &c : *gl_metrics.clients) {
		if (c.fd < 0)
			continue;
		// k counts the slots in use just as metrics_poll_fds did; a client that did not fit in the
		// array has no events but still meets its deadline.
		short ev = k < n && fds[k].fd == c.fd ? fds[k].revents : 0;

		k++;
		if (ev & (POLLERR | POLLNVAL)) {
			drop(&c);
		} else if (c.len == 0 && (ev & (POLLIN | POLLHUP))) {
			read_request(&c);
		} else if (c.sent < c.len && (ev & (POLLOUT | POLLHUP))) {
			write_reply(&c);
		} else if (c.len > 0 && c.sent == c.len &&
			   (ev & (POLLIN | POLLHUP))) {
			read_to_end(&c);
		}
		// Set once at accept, so slow bytes do not extend it; the step above may already have
		// dropped the client.
		if (c.fd >= 0 && now >= c.deadline)
			drop(&c);
	}
	// Last, since a slot filled before the loop would shift the pairing of slots with fds.
	if (fds[0].revents & POLLIN)
		take_new();
}
