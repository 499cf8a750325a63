#ifndef CLIENT_H
#define CLIENT_H

/*
 * The chat client: connects, logs in under a user name, then sends each
 * line read from standard input as one frame and waits at most two seconds
 * for the server's acknowledgement.
 */

#include "chat.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds to wait for an acknowledgement before giving up. */
#define ACK_WAIT 2

/*
 * Standard input as the client takes it. By default each read of at most
 * FRAME_SIZE bytes is one frame, however many lines it holds. With by_line
 * (the -l option, for scripts) input is read in chunks into buf and handed
 * out a line at a time; the bytes after the line wait in buf for the next.
 * Zero-initialise it, then set by_line.
 */
struct user_input {
	int by_line;		/* a line at a time */
	int mid_line;		/* the last piece was a cut, not a line's end */
	int dropping;		/* the rest of the current line is dropped */
	int ended;		/* a read returned 0 or failed */
	int start;		/* first byte of buf not yet handed out */
	int end;		/* one past the last byte read into buf */
	char buf[2 * FRAME_SIZE];
};

/* Where the client's failures are written: standard output, or standard
 * error in line mode, so that a script that discards the prompts still
 * sees why the client failed. */
extern int fail_fd;

/* Writes msg to fail_fd. */
void say_failure(const char *msg);

/* The client's only socket; global for the signal handler's sake. */
extern int sockfd;

/* Writes msg as say_failure does and ends the process with status 1. */
void error_func(const char *msg);

/* SIGINT and SIGALRM: writes "Exiting Client.\n" as say_failure does and
 * ends with status 1, leaving the socket and memory to the end of the
 * process. */
void exit_client(int sig);

/* Resolves host and tries each of its addresses in turn, IPv6 and IPv4,
 * until one connects at port; that socket is left in sockfd. Ends through
 * error_func with "Cannot find host.\n" when the resolver gives nothing,
 * "Cannot create socket.\n" when no socket could be made for any address,
 * and "Cannot connect to host.\n" when no address connects; every socket
 * it made is closed first. */
void connect_server(const char *host, int port);

/* What the client says when the server closes the connection while the
 * user is being waited for. */
#define SERVER_CLOSED "Server closed the connection.\n"

/* Waits until standard input has bytes, or its end, to read. Meanwhile
 * watches the connection: when the server closes or resets it, closes
 * the socket and ends through error_func with SERVER_CLOSED. Bytes that
 * the server sends meanwhile are read and dropped. */
void await_input(void);

/*
 * The next piece of input, copied into frame (which must hold FRAME_SIZE
 * zero bytes). By default: what one read of at most FRAME_SIZE bytes
 * returns. By line: the next line with its line end ("\n"; a "\r" just
 * before it is part of the line end, and left out). A line of FRAME_SIZE
 * bytes fills the frame without its line end. A longer one is handed out
 * in pieces of at most FRAME_SIZE bytes; a piece after the first never
 * begins with '/', so that no part of a line but its start can be taken
 * for a command (the cut moves one byte earlier). A line that holds a NUL
 * byte is handed out up to the NUL, with its line end, and the rest of it
 * is dropped with a warning on standard error. The last bytes before the
 * end of input, when no line end follows them, are a last line and are
 * handed out with the line end it lacks. Returns the number of bytes, or
 * 0 or -1 when the input has ended or a read failed with nothing left to
 * hand out. Every read of standard input is first awaited with
 * await_input, so a server that closes the connection meanwhile ends the
 * client.
 */
int read_input(struct user_input *in, char *frame);

/* By line, after a piece that was cut from a longer line: reads and drops
 * the rest of that line, its line end included, so that the next piece
 * begins a line. Does nothing otherwise. */
void skip_line(struct user_input *in);

/* Asks for the user name, reads it from in into frame (FRAME_SIZE + 1
 * zero bytes) and sends the frame as the login; by line, the rest of a
 * name line longer than a frame is dropped. Returns the name, owned by
 * the caller; on failure closes the socket and ends through error_func. */
char *log_in(char *frame, struct user_input *in);

/* Sends pieces of in as frames until the loop ends, writing the text of
 * its end. *name is replaced on "/nick". Returns 0 for an orderly end
 * ("/exit", the end of input), 1 when a frame could not be sent or was
 * not acknowledged (its message written with say_failure), or -1 when
 * memory for a new name runs out (*name is then NULL). */
int chat_loop(char *frame, char **name, struct user_input *in);

/* A new heap copy of the name that text makes (chat_name_len); NULL when
 * memory runs out. Owned by the caller. */
char *take_name(const char *text);

#ifdef __cplusplus
}
#endif

#endif
