#ifndef SERVER_H
#define SERVER_H

/*
 * The chat server: a listener that forks one session process per accepted
 * connection. Sessions share nothing with the listener but the console
 * (descriptor 1), which is the chat's log.
 */

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes in one frame of the wire protocol. */
#define FRAME_SIZE 256

/*
 * Room for the longest console line: an old name of 255 bytes, " has
 * changed to: ", a new name of 249 bytes and the line end (522 bytes).
 */
#define SESSION_LINE_SIZE 640

/*
 * The listening socket, then the current connection (in the listener the
 * one accepted last, in a session its own). Global because the SIGINT
 * handlers receive nothing but the signal number.
 */
extern int gl_env[2];

/*
 * What a session remembers between frames. The name is taken from a frame
 * less one byte, so it holds at most FRAME_SIZE - 1 bytes and fits here;
 * keeping it in place rather than on the heap spares each session process
 * the pages that the allocator would dirty, about a third of its memory.
 */
struct session {
	char name[FRAME_SIZE];	/* current user name, NUL-terminated */
};

/*
 * What one frame asks of the session. The line is written to the console
 * as it is, with one write, so that lines of concurrent sessions never mix.
 */
struct session_out {
	char line[SESSION_LINE_SIZE];	/* console bytes, not NUL-terminated */
	int len;			/* bytes used in line */
	int ack;			/* 1: answer the frame with "ACK" */
	int end;			/* 1: the session ends after the line */
};

/* Writes msg (in one write) and ends the process with status 1. */
void error_func(const char *msg);

/* SIGINT in the listener: writes "Exiting Server.\n", closes the current
 * connection, then the listening socket, and ends with status 1. */
void exit_server(int sig);

/* SIGINT in a session: closes both descriptors of gl_env, writes nothing
 * and ends with status 1. */
void exit_server_cliet(int sig);

/* SIGCHLD in the listener: collects every ended session without blocking,
 * leaving errno as it found it. */
void reap_sessions(int sig);

/* Opens the listening socket on every IPv4 address at port, stores it in
 * gl_env[0] and returns it; on failure ends the process through
 * error_func with the matching message. */
int open_listener(int port);

/* Accepts the next connection on fd and returns it. An accept interrupted
 * by a signal or aborted by the peer is retried, so that no peer can stop
 * the listener; any other failure returns -1 with errno set. */
int accept_connection(int fd);

/* Serves the connection fd until it ends; never returns. Expects
 * exit_server_cliet installed and the listening socket closed. */
void run_session(int fd);

/* Reads one frame from fd into frame, gathering reads until it holds
 * FRAME_SIZE bytes or the connection ends. The bytes that did not arrive
 * are zero. Returns how many arrived: FRAME_SIZE, fewer at the end of the
 * connection, 0 when it ended (or failed) before any byte. */
int read_frame(int fd, char *frame);

/* Writes len bytes of buf to descriptor 1 whole: one write unless the
 * system takes only part of it. Safe in a signal handler. Every line of
 * the server goes out this way, so that the lines of concurrent sessions
 * never interleave. */
void put_bytes(const char *buf, int len);

/* Appends the bytes of str up to its NUL to the out line, as many as
 * fit. */
void line_add(struct session_out *out, const char *str);

/* Copies text, less its last byte when it is not empty, into name, which
 * holds FRAME_SIZE bytes; text holds at most FRAME_SIZE bytes before its
 * NUL. */
void take_name(char *name, const char *text);

/*
 * The three steps of a session, with no I/O: each fills out with the
 * console line and what to do next. frame points at FRAME_SIZE + 1 bytes,
 * the last one 0; its text runs to its first NUL, so nothing past the
 * frame is ever read. They cannot fail.
 */

/* The login frame: sets s->name and the login line. */
void session_login(struct session *s, const char *frame,
		   struct session_out *out);

/* A message frame: "/exit", "/nick", "/me" or an ordinary message. A
 * command's argument is the text from the byte after the command word and
 * its separator on; it is empty when the text ends sooner. "/nick"
 * replaces s->name. */
void session_frame(struct session *s, const char *frame,
		   struct session_out *out);

/* The departure line for s; ack 0, end 1. */
void session_depart(const struct session *s, struct session_out *out);

#ifdef __cplusplus
}
#endif

#endif
