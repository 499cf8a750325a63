#ifndef CHAT_HARNESS_H
#define CHAT_HARNESS_H

/*
 * Helpers for driving the chat programs as they are used: real binaries,
 * real loopback sockets, pipes for standard input and output. Every wait
 * is bounded; every process started here is ended by end_all().
 */

#include <sys/types.h>

#include "chat.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

/* Milliseconds on a monotonic clock. */
long long now_ms(void);

/* Starts path with args in a process group of its own, standard input,
 * output and error on in_fd, out_fd and err_fd, and nothing else open.
 * asan_extra, when not NULL, is added to the sanitizer's options; env
 * holds NAME=VALUE texts added to its environment. The process is
 * remembered for end_all(). */
pid_t spawn(const std::string &path, const std::vector<std::string> &args,
	    int in_fd, int out_fd, int err_fd,
	    const char *asan_extra = NULL,
	    const std::vector<std::string> &env = {});

/* Waits at most timeout_ms for pid to end; its wait status, or -1. */
int wait_exit(pid_t pid, int timeout_ms);

/* Kills the process group of every process spawned and not yet waited
 * for, and waits for each. */
void end_all(void);

/* Children of pid, each with its state letter ('Z' for a zombie). */
std::vector<std::pair<pid_t, char>> children_of(pid_t pid);

/* Waits at most timeout_ms until pid has no child at all, zombies
 * included; whether it came to that. */
bool wait_no_children(pid_t pid, int timeout_ms);

/* The processes of process group pgid that have not ended (zombies do
 * not count: they serve nothing). */
std::vector<pid_t> live_in_group(pid_t pgid);

/* Waits at most timeout_ms until no process of group pgid is alive;
 * whether it came to that. */
bool wait_group_gone(pid_t pgid, int timeout_ms);

/* The open descriptors of pid, each as "number -> target". */
std::set<std::string> open_fds(pid_t pid);

/* A TCP port free on this host a moment ago. */
int free_port(void);

/* A listening socket on 127.0.0.1 at a port chosen by the system, which is
 * stored in *port. */
int listen_any(int *port);

/* Whether this host can listen and connect on ::1. */
bool have_ipv6_loopback(void);

/* Whether pid holds a socket listening on port, IPv4 or IPv6. */
bool is_listening(pid_t pid, int port);

/* How many TCP connections on this host, IPv4 and IPv6, are established
 * with port as their local port: those that a server on port has seen,
 * accepted or still queued. */
int established_at(int port);

/* Accepts on fd, waiting at most timeout_ms; -1 when nothing came. */
int accept_within(int fd, int timeout_ms);

/* A blocking TCP connection to 127.0.0.1:port, whose connect, sends and
 * receives each give up after timeout_ms; -1 on failure. */
int connect_to(int port, int timeout_ms = 5000);

/* As connect_to, from the local IPv4 address source (any loopback
 * address, 127.0.0.1 to 127.255.255.254), or from the system's choice
 * when source is NULL. */
int connect_from(const char *source, int port, int timeout_ms = 5000);

/* A blocking TCP connection to address (an IPv4 or IPv6 address as
 * text) and port, each step giving up after timeout_ms; -1 on failure. */
int connect_address(const std::string &address, int port,
		    int timeout_ms = 5000);

/* Closes fd so that the peer gets a reset rather than an orderly end. */
void close_with_reset(int fd);

/* text, padded with zero bytes to a frame (text up to FRAME_SIZE). */
std::string frame(const std::string &text);

/* Writes all of data; whether it could. */
bool send_all(int fd, const std::string &data);

/* Writes text as one frame (see frame()); whether it could. */
bool send_frame(int fd, const std::string &text);

/* Reads the 3 bytes of an acknowledgement with blocking reads, bounded
 * by the receive timeout of a socket from connect_to; whether they came
 * and are "ACK". */
bool recv_ack(int fd);

/* Reads until n bytes, the end of the stream or timeout_ms. */
std::string recv_n(int fd, size_t n, int timeout_ms);

/* Reads until the end of the stream (or a reset) or timeout_ms; *ended,
 * when given, tells which came first. */
std::string recv_to_eof(int fd, int timeout_ms, bool *ended = NULL);

/* The whole content of the file at path. */
std::string read_file(const std::string &path);

/* A new empty file under the temporary directory; its path. */
std::string temp_file(void);

/* Polls the file at path until it holds want or timeout_ms passes; returns
 * what it holds then. */
std::string wait_file(const std::string &path, const std::string &want,
		      int timeout_ms);

/* Polls the file at path until it holds part somewhere or timeout_ms
 * passes; returns what it holds then. */
std::string wait_file_has(const std::string &path, const std::string &part,
			  int timeout_ms);

/* A running server with its console going to a file, and its standard
 * error (where only a sanitizer would write) to another. */
struct server_run {
	pid_t pid;
	int port;
	std::string log;
	std::string err;
};

/* How to start a server. */
struct server_start {
	std::string path;		/* the program; empty for the server */
	std::vector<std::string> before;	/* arguments before the port */
	std::string prefix;		/* text in front of the port's */
	std::vector<std::string> after;	/* arguments after the port */
	std::vector<std::string> env;	/* NAME=VALUE, added */
	const char *asan_extra = NULL;	/* added to the sanitizer's options */
	bool leak_checks = true;
	int port = 0;			/* 0 for a free one */
	int wait_ms = 5000;		/* for it to listen */
	const char *console = NULL;	/* a file for its console instead of
					 * a new one (whose name s->log keeps,
					 * empty) */
};

/* Starts a server as how says, its console going to a new file and its
 * standard error to another, and waits until it listens. Without a port
 * of its own, retries with another when the one chosen was taken
 * meanwhile. Without leak_checks, a sanitizer build skips the leak check
 * at the end of each process, which costs a tenth of a second per
 * session. Whether it listens; when not, its files are removed. */
bool start_server_as(server_run *s, const server_start &how);

/* The server on a free port, with prefix in front of the port's text and
 * extra after it (see start_server_as). */
bool start_server(server_run *s, const std::string &prefix = "",
		  const std::vector<std::string> &extra = {},
		  bool leak_checks = true);

/* Removes the server's files. */
void remove_server_files(const server_run *s);

/* A client process with pipes to its standard input and output. */
struct client_run {
	pid_t pid;
	int in;			/* write end of its standard input */
	int out;		/* read end of its standard output */
	std::string seen;	/* all it has written so far */
	std::string err;	/* file of its standard error */
};

/* Starts the client with args. */
bool start_client(client_run *c, const std::vector<std::string> &args);

/* Starts the client with args, env (NAME=VALUE texts) added to its
 * environment and asan_extra, when not NULL, to the sanitizer's options. */
bool start_client_as(client_run *c, const std::vector<std::string> &args,
		     const std::vector<std::string> &env,
		     const char *asan_extra);

/* Reads the client's output until it is exactly want (true), or it can no
 * longer become want, or timeout_ms passes (false). */
bool expect_output(client_run *c, const std::string &want, int timeout_ms);

/* Reads the rest of the client's output, up to its end or timeout_ms. */
void drain_output(client_run *c, int timeout_ms);

#endif
