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

/* The client's only socket; global for the signal handler's sake. */
extern int sockfd;

/* Writes msg with my_str and ends the process with status 1. */
void error_func(const char *msg);

/* SIGINT and SIGALRM: writes "Exiting Client.\n" and ends with status 1,
 * leaving the socket and memory to the end of the process. */
void exit_client(int sig);

/* Resolves host and tries each of its addresses in turn, IPv6 and IPv4,
 * until one connects at port; that socket is left in sockfd. Ends through
 * error_func with "Cannot find host.\n" when the resolver gives nothing,
 * "Cannot create socket.\n" when no socket could be made for any address,
 * and "Cannot connect to host.\n" when no address connects; every socket
 * it made is closed first. */
void connect_server(const char *host, int port);

/* Asks for the user name, reads it into frame (FRAME_SIZE + 1 zero bytes)
 * and sends the frame as the login. Returns the name, owned by the caller;
 * on failure closes the socket and ends through error_func. */
char *log_in(char *frame);

/* Sends lines as frames until the loop ends, writing the text of its end.
 * *name is replaced on "/nick". Returns 0, or -1 when memory for a new
 * name runs out (*name is then NULL). */
int chat_loop(char *frame, char **name);

/* A new heap copy of the name that text makes (chat_name_len); NULL when
 * memory runs out. Owned by the caller. */
char *take_name(const char *text);

#ifdef __cplusplus
}
#endif

#endif
