#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server.h"

namespace {

/* The session is marked as leaving, in its login byte (own_state, NULL
 * for none), before its peer can see the end: a user who connects again
 * the moment the connection closes is not counted twice. The byte's
 * address is kept on the stack, not in a global, which would cost the
 * session a copied page. */
void end_session(int fd, int status, volatile unsigned char *own_state)
{
	if (own_state)
		*own_state = SLOT_LEAVING;
	close(fd);
	end_process(status);
}

/* MSG_NOSIGNAL: a peer that has gone makes the send fail with EPIPE
 * instead of killing the session with SIGPIPE. */
int send_ack(int fd)
{
	ssize_t n;

	do
		n = send(fd, ACK_TEXT, ACK_SIZE, MSG_NOSIGNAL);
	while (n < 0 && errno == EINTR);
	return n < 0 ? -1 : 0;
}

/* An "ACK" tells the user that the line is in the log: a line that could
 * not be written there (a full disk, a reader that has gone) must not be
 * acknowledged, and the session cannot go on keeping a log it cannot
 * write. */
void log_line(int fd, const struct session_out *out,
	      volatile unsigned char *own_state)
{
	if (out->len > 0 && put_lines(out->line, out->len) < 0)
		end_session(fd, 1, own_state);
}

/* A JSON entry says when it happened; the plain log does not, and does
 * without the clock. */
void stamp(struct session *s)
{
	if (s->json)
		s->now_ms = wall_ms();
}

/* Why a session that read no further frame leaves. */
int departure(void)
{
	if (gl_session_end == SESSION_STOPPED)
		return DEPART_STOPPED;
	if (gl_session_end == SESSION_IDLE)
		return DEPART_IDLE;
	return DEPART_PEER;
}

/* Only an entry too long for the short line is made here: the pages of
 * it that no entry reaches cost a session nothing. */
char spill[SESSION_LINE_SIZE];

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
 * A part of a frame cut short by a stop or the idle timeout is not the
 * user's doing, and is not handled.
 *
 * Without the login timeout, every peer that connects and says nothing
 * would hold a process for ever, until the user's process limit keeps
 * anyone else from logging in.
 */
void run_session(int fd, const struct session_setup *setup)
{
	struct session s;
	struct session_out out;
	char frame[FRAME_SIZE + 1];
	struct sockaddr_storage peer = setup->peer;
	long long login_ms = setup->login_timeout > 0 ?
				     setup->login_timeout * 1000LL : 0;
	volatile unsigned char *own_state = setup->logged_in;
	int n;

	out.spill = spill;
	s.json = gl_json;
	s.pid = 0;
	s.now_ms = 0;
	s.peer[0] = '\0';
	s.peer_port = 0;
	title_session(NULL, &peer);
	if (setup->proxy)
		login_ms = session_proxy(fd, setup, login_ms, &peer);
	if (s.json) {
		s.pid = (int)getpid();
		peer_text(&peer, s.peer, &s.peer_port);
	}

	frame[FRAME_SIZE] = '\0';
	if (login_ms > 0)
		alarm((unsigned int)((login_ms + 999) / 1000));
	n = read_frame(fd, frame);
	if (login_ms > 0)
		alarm(0);
	if (n == 0 || (gl_session_end && n < FRAME_SIZE))
		end_session(fd, gl_session_end ? 1 : 0, own_state);
	stamp(&s);
	session_login(&s, frame, &out);
	log_line(fd, &out, own_state);
	title_session(s.name, &peer);
	if (own_state)
		*own_state = SLOT_IN;
	if (setup->idle_timeout > 0) {
		struct sigaction sa = {};

		sa.sa_handler = session_signal;
		sigemptyset(&sa.sa_mask);
		sigaction(SIGALRM, &sa, NULL);
	}
	while (n == FRAME_SIZE && !gl_session_end) {
		if (setup->idle_timeout > 0)
			alarm((unsigned int)setup->idle_timeout);
		n = read_frame(fd, frame);
		if (n == 0 || (gl_session_end && n < FRAME_SIZE))
			break;
		stamp(&s);
		session_frame(&s, frame, &out);
		log_line(fd, &out, own_state);
		if (out.end)
			end_session(fd, 0, own_state);
		if (out.ack)
			table_count(&gl_sessions.shared->messages);
		if (out.renamed)
			title_session(s.name, &peer);
		if (n == FRAME_SIZE && send_ack(fd) < 0) {
			stamp(&s);
			session_depart(&s, DEPART_PEER, &out);
			put_lines(out.line, out.len);
			if (own_state)
				*own_state = SLOT_LEAVING;
			close(fd);
			error_func("Couldn't send ACK.\n");
		}
	}
	if (setup->idle_timeout > 0)
		alarm(0);
	stamp(&s);
	session_depart(&s, departure(), &out);
	log_line(fd, &out, own_state);
	end_session(fd, gl_session_end == SESSION_STOPPED ? 1 : 0, own_state);
}
