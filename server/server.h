#ifndef SERVER_H
#define SERVER_H

/*
 * The chat server: a listener that forks one session process per accepted
 * connection. Sessions share with the listener the console (descriptor
 * 1), which is the chat's log, and the shared area (struct table_shared):
 * the table of sessions and the counters.
 */

#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "chat.h"
#include "proxy.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Bytes of a name as the log shows it: a control byte takes two (caret
 * notation).
 */
#define SESSION_NAME_SHOWN (2 * CHAT_NAME_MAX)

/* The longest prefix of a log line: "***", a name and a space (an emote);
 * a message's "NAME: " is one byte shorter. */
#define SESSION_PREFIX_MAX (3 + SESSION_NAME_SHOWN + 1)

/*
 * Room for the longest log entry, a message of FRAME_SIZE bytes: each of
 * them can be a line break that ends a line and starts the next with the
 * prefix, and one line end is added at the end.
 */
#define SESSION_LINE_SIZE \
	(SESSION_PREFIX_MAX + FRAME_SIZE * (1 + SESSION_PREFIX_MAX) + 1)

/*
 * Bytes in the longest write to the log: what a pipe takes whole
 * (PIPE_BUF), so that no write of another process can land inside one.
 * Every line of the log is shorter than this.
 */
#define LOG_WRITE_MAX 4096

/* Bytes of a peer's address as text, NUL included (an IPv6 address). */
#define SESSION_PEER_SIZE 46

/* The slots of gl_env. */
enum {
	GL_LISTENER = 0,	/* the listening socket */
	GL_CONNECTION = 1	/* in the listener the connection accepted
				 * last, in a session its own */
};

/*
 * The listening socket, then the current connection. Global because the
 * signal handlers receive nothing but the signal number. Thread-local
 * although the server has one thread: it then lives in the page of the
 * C library's own per-thread data (errno), which the listener writes
 * after every fork anyway; in a page of its own, the listener's write of
 * each new connection there would leave every session its own copy of
 * that page.
 */
extern thread_local int gl_env[2];

/*
 * 1 when the log is written as JSON Lines (server -j), 0 for the plain
 * log. Set once, before the listener listens; global because the signal
 * handlers and error_func write log lines too.
 */
extern int gl_json;

/* Seconds a session waits for its whole login frame unless the command
 * line says otherwise. */
#define LOGIN_TIMEOUT 120

/*
 * What a session remembers between frames. The name is taken from a frame
 * less one byte, so it holds at most CHAT_NAME_MAX bytes and fits here;
 * keeping it in place rather than on the heap spares each session process
 * the pages that the allocator would dirty, about a third of its memory.
 */
struct session {
	char name[FRAME_SIZE];	/* current user name, NUL-terminated */
	/* What only a JSON entry shows, set by the caller: */
	int json;		/* 1: entries are JSON objects */
	int pid;		/* the session's process id */
	long long now_ms;	/* the time of the next entry, milliseconds
				 * since 1970-01-01 UTC */
	char peer[SESSION_PEER_SIZE];	/* the peer's address as text */
	int peer_port;
};

/*
 * Room for the entries that sessions write most: logins, changes of name,
 * departures, messages and emotes of plain names and texts up to a frame.
 */
#define SESSION_SHORT_SIZE 640

/*
 * What one frame asks of the session. The entry is written to the console
 * as it is, with one write, so that entries of concurrent sessions never
 * mix. It is made in short_line, which lives with the session (on its
 * stack: pages that a session touches anyway); only an entry too long for
 * it is made again in spill, some 130 kB that the caller provides, of which
 * a session touches nothing unless such an entry comes.
 */
struct session_out {
	int len;			/* bytes of the entry in line */
	int ack;			/* 1: answer the frame with "ACK" */
	int end;			/* 1: the session ends after the line */
	int renamed;			/* 1: the step set the session's name
					 * (a login, "/nick") */
	char *line;			/* the entry, not NUL-terminated: short
					 * or spill */
	int size;			/* bytes that line holds */
	int cut;			/* 1: the entry did not fit in line */
	char *spill;			/* SESSION_LINE_SIZE bytes, set by the
					 * caller before the first frame */
	char short_line[SESSION_SHORT_SIZE];
};

/* Writes msg (in one write) and ends the process with status 1. */
void error_func(const char *msg);

/* Writes "server: " and the texts a, b, c and d (each NULL for none) as
 * one line to standard error, in one write; a line longer than 1 kB is
 * cut. Safe in a signal handler. */
void tell_error(const char *a, const char *b, const char *c, const char *d);

/* A failure to start: writes line, the log's own (as error_func), and
 * "server: WHAT: REASON" on standard error, REASON the text of err
 * (left out with its colon when err is 0); ends with status 1. */
__attribute__((noreturn)) void start_failure(const char *line,
					    const char *what, int err);

/* SIGINT or SIGTERM in the listener: records the first of them in
 * gl_stop. The listener's loop, which sees it as soon as the handler
 * returns, stops the server (end_listener), whose last line is "Exiting
 * Server.\n". In a session (any process but gl_listener_pid) it is
 * session_signal. */
void exit_server(int sig);

/*
 * The listener's other signals, one meaning each:
 *   SIGHUP   reload: the program file is run again in this process,
 *            keeping the listening socket and every session
 *            (reload_listener)
 *   SIGQUIT  graceful stop: no new connection; the sessions end as
 *            their users leave (drain_listener)
 *   SIGUSR1  the log file (--log) is opened again (reopen_log)
 * listener_signal records the request in gl_asked (a bit a signal) for
 * the listener's loop; in a session it does nothing, so that a signal to
 * the whole process group leaves the sessions alone.
 */
enum {
	ASK_RELOAD = 1,
	ASK_GRACEFUL = 2,
	ASK_REOPEN = 4
};
extern volatile sig_atomic_t gl_asked;
void listener_signal(int sig);

/* Ends a session with status, at once and without the C library's exit
 * handlers (a session has no stream to flush); a sanitizer build runs
 * them, for its leak checker. Never returns. */
__attribute__((noreturn)) void end_process(int status);

/* Ends a session at once: closes both descriptors of gl_env, writes
 * nothing and ends with status 1. For a session whose listener is gone
 * before the session could ask to follow it; a stop otherwise goes
 * through session_signal, which lets the session leave its entry. */
void exit_server_cliet(int sig);

/* SIGCHLD in the listener: collects every ended session without blocking,
 * leaving errno as it found it. */
void reap_sessions(int sig);

/* Opens the listening socket at port on address, or, when address is
 * NULL, on every IPv6 and IPv4 address of the host (IPv4 alone where the
 * host has no IPv6); stores it in gl_env[GL_LISTENER] and returns it. An
 * IPv6 address is that address alone, never IPv4 peers too. The port can
 * be taken again at once after a server on it has ended, but never while
 * a socket listens on it. On failure ends the process through
 * start_failure with the log's matching line ("Cannot bind socket.\n")
 * and the system's reason. */
int open_listener(int port, const struct sockaddr_storage *address);

/* open_listener's socket, returned and kept nowhere; with metrics, the
 * message on standard error says that it was the metrics' ("cannot bind
 * to the metrics at ADDRESS port PORT"). */
int open_socket(int port, const struct sockaddr_storage *address, int metrics);

/* Reads the len bytes at text as one IPv4 address in dotted decimal or
 * one IPv6 address, bare or in brackets ("[::1]"), into addr (port 0).
 * Returns 0, or -1 for any other text (NULL included), addr then all
 * zero. */
int read_address(const char *text, int len, struct sockaddr_storage *addr);

/* Accepts the next connection on fd and returns it, its peer's address
 * in *peer. What a peer or the network causes is retried, so that no peer
 * can stop the listener: an accept interrupted by a signal, a connection
 * aborted before it was taken, and the network errors that accept(2) says
 * to treat like EAGAIN. Any other failure returns -1 with errno set: EAGAIN
 * (nothing waiting on a non-blocking socket), a shortage (EMFILE, ENFILE,
 * ENOBUFS, ENOMEM) or a fault of the listener's own. */
int accept_connection(int fd, struct sockaddr_storage *peer);

/* SIGALRM in a session still waiting for its login frame: closes the
 * connection, writes nothing and ends with status 0. Installed by the
 * listener, which sets no alarm itself; a session that has logged in
 * and has an idle timeout replaces it. */
void exit_login_wait(int sig);

/* What the listener hands a session along with its connection. */
struct session_setup {
	struct sockaddr_storage peer;	/* the peer's address, from accept */
	int login_timeout;		/* seconds for the whole login frame;
					 * 0 for no limit */
	int idle_timeout;		/* seconds a logged-in session may go
					 * without a frame; 0 for no limit */
	volatile unsigned char *logged_in;	/* set to 1 once the login is
						 * in the log (the slot's byte);
						 * NULL for none */
	/* With --proxy-protocol: */
	int proxy;			/* 1: a PROXY header comes first */
	int max_per_address;		/* the limit that the session checks
					 * for the client that it names; 0
					 * for none */
	int slot;			/* the session's slot in gl_sessions */
	const struct proxy_net *exempt;	/* --exempt-from: clients that
					 * max_per_address spares */
	int exempt_count;
};

/* Why a session is being ended from outside, set by session_signal. */
enum {
	SESSION_GOES_ON = 0,
	SESSION_STOPPED = 1,	/* the server stops */
	SESSION_IDLE = 2	/* no frame for the idle timeout */
};
extern volatile sig_atomic_t gl_session_end;

/* A stop signal (or SIGALRM, the idle timeout) in a session: records why
 * in gl_session_end and shuts the reading side of the connection, so that
 * a read blocked on it, or the next one, returns at once; a frame that was
 * already read is still handled. Safe in a signal handler. */
void session_signal(int sig);

/* Serves the connection fd until it ends; never returns. Expects the
 * session's signal handlers installed and the listening socket closed.
 * When setup->login_timeout is positive, a login frame not whole after
 * that many seconds ends the session through exit_login_wait; when
 * setup->idle_timeout is positive, a logged-in session that gets no frame
 * for that long leaves (its departure logged). A session ended by a stop
 * ends with status 1 after its departure entry (JSON log only). The
 * session ends with status 1, sending no "ACK", as soon as a log line
 * cannot be written whole. */
void run_session(int fd, const struct session_setup *setup);

/*
 * The start of a proxied session (--proxy-protocol): reads the PROXY
 * header on fd within login_ms (0: no limit) and stores the client that
 * it names in *peer, which holds the balancer's address until then (a
 * header that names none leaves it). The client's key goes into the
 * session's slot, and with max_per_address the client's sessions are
 * counted there, this one included. Returns the milliseconds left of
 * login_ms (at least 1; 0 when login_ms is 0). Does not return when the
 * connection is not to be served: a LOCAL header (a balancer's health
 * check) is answered with CHECK_ANSWER while the log takes writes
 * (log_takes_writes), with nothing otherwise, and a connection that ended
 * before its first byte is not answered; both end the process with
 * status 0 and nothing logged. A header that is malformed, cut short or
 * late, a connection that sent nothing within login_ms, and a client
 * over its limit (not in setup->exempt), are refused: logged once under
 * the rate limit with the balancer's address (the client's for the
 * limit), then status 0.
 */
long long session_proxy(int fd, const struct session_setup *setup,
			long long login_ms, struct sockaddr_storage *peer);

/* The entry of a connection refused for its PROXY header: why, the
 * balancer's address in peer. */
void log_header_refusal(const struct sockaddr_storage *peer,
			const char *reason);

/* Reads one frame from fd into frame, gathering reads until it holds
 * FRAME_SIZE bytes or the connection ends. The bytes that did not arrive
 * are zero. Returns how many arrived: FRAME_SIZE, fewer at the end of the
 * connection, 0 when it ended (or failed) before any byte. */
int read_frame(int fd, char *frame);

/* The log file of --log, NULL when the log is standard output as
 * started; set once, before the listener listens. */
extern const char *gl_log_path;

/* The log file's generation that this process writes to. */
extern unsigned int gl_log_seen;

/* Opens gl_log_path for appending (created 0640, less the umask) on
 * descriptor 1. Returns 0, or -1 with errno set and descriptor 1 as it
 * was. */
int open_log(void);

/* When the log file has been opened again since this process last
 * looked (the shared generation differs from gl_log_seen), opens it here
 * too, so that this process's next line goes to the new file; nothing
 * without --log or before the shared area exists. A file that cannot be
 * opened leaves the old one in use (and is tried again at the next
 * line). Safe in a signal handler. */
void follow_log(void);

/* SIGUSR1 in the listener: with --log, the log file is opened anew at
 * its path (after a rotation has renamed it) for the listener and, by
 * the shared generation, for every session at its next line; a file that
 * cannot be opened is logged ("Cannot reopen log: REASON.") on the old
 * one, which stays in use. Nothing without --log. */
void reopen_log(void);

/* Writes len bytes of buf to descriptor 1 whole: one write unless the
 * system takes only part of it, then writes of the rest. Returns 0 once
 * all are written, -1 when a write fails or takes nothing (counted in the
 * shared area's log_write_failures). Safe in a signal handler. Every line
 * of the server goes out this way, so that the lines of concurrent
 * sessions never interleave; the log file is followed first
 * (follow_log). */
int put_bytes(const char *buf, int len);

/* Writes the len bytes of buf, which are whole lines, to descriptor 1 in
 * writes of at most LOG_WRITE_MAX bytes, each of them whole lines (a line
 * longer than that, which no entry has, is cut where the write ends).
 * Each write goes out whole as put_bytes says. Returns 0 once all are
 * written, -1 when a write fails or takes nothing. */
int put_lines(const char *buf, int len);

/* The wall-clock time in milliseconds since the epoch, as a JSON entry
 * gives it. Safe in a signal handler. */
long long wall_ms(void);

/* Milliseconds on the monotonic clock, for waits that a change of the
 * wall clock must not stretch or cut. */
long long mono_ms(void);

/* Writes msg, one line of the server's own ("Exiting Server.\n"), to the
 * log in the log's form: as it is, or as a JSON entry of the kind
 * "server" whose text is msg less its line end. One write. Returns what
 * put_bytes returns. Safe in a signal handler. */
int server_line(const char *msg);

/*
 * The process title that ps shows (ps -o args), set in one place. The
 * title is written over the memory of the arguments and the environment
 * as the program got them, which title_init first copies elsewhere; it
 * is cut to the room that they had. Cheap: a copy of the text and zeros
 * over what is left of the last title.
 */

/* Copies each argv[i] (argc of them) and the environment to memory of
 * their own, pointing argv[i] and environ at the copies, and keeps the
 * memory they were in for the title, with the program's name (argv[0]
 * without its folders). Before anything reads argv. */
void title_init(int argc, char **argv);

/* Sets the title to "NAME: " and then the texts a, b, c and d (each NULL
 * for none), NAME the program's name; nothing before title_init. Safe
 * in a signal handler. */
void set_title(const char *a, const char *b, const char *c, const char *d);

/* The listener's title: "NAME: listening on ADDRESS port PORT, N
 * sessions" for the listening socket fd, or, while a graceful stop
 * drains it (fd negative), "NAME: stopping, N sessions left". N is the
 * shared area's live count. */
void title_listener(int fd);

/* A session's title: "NAME: USER from ADDRESS port PORT" once logged
 * in (name not NULL; shown as the log shows it, control bytes in caret
 * notation), "NAME: connection from ADDRESS port PORT" before. */
void title_session(const char *name, const struct sockaddr_storage *peer);

/* Makes sure that descriptors 0, 1 and 2 are open, so that no socket ever
 * takes one of them: a closed 0 or 2 is opened on /dev/null. A closed 1
 * means there is no log: the process ends with status 1, writing
 * nothing. */
void guard_std_fds(void);

/* The listening socket that a supervisor handed over, or -1 when none
 * was. The variables are read as sd_listen_fds(3) reads them: LISTEN_PID
 * must be this process's id and LISTEN_FDS a count, each nothing but
 * digits; otherwise nothing was handed to this process. A count of 0 is
 * no socket; 1 is descriptor 3. Once read, LISTEN_PID, LISTEN_FDS and
 * LISTEN_FDNAMES are removed from the environment. More than one socket
 * ends the process through error_func("Cannot serve more than one handed
 * socket.\n"); a descriptor 3 that is not a listening stream socket
 * through error_func("Cannot listen on socket.\n"). */
int activated_listener(void);

/* The value of text when it is nothing but decimal digits (at least one)
 * and at most max; -1 otherwise, and for NULL. */
long long read_decimal(const char *text, long long max);

/* Stores in text (SESSION_PEER_SIZE bytes) the address addr, an IPv4
 * address mapped into IPv6 as plain IPv4, and in *port its port. Returns
 * 0, or -1 with text empty and *port 0 when addr is of another family. */
int peer_text(const struct sockaddr_storage *addr, char *text, int *port);

/* Starts a new entry in out, made in the size bytes at line. */
void line_start(struct session_out *out, char *line, int size);

/* Appends one entry for s to out; arg is the builder's own. */
typedef void (*entry_build)(const struct session *s, struct session_out *out,
			    const void *arg);

/* Makes an entry in out with build: in the short line first and, when it
 * did not fit there, again in out->spill. The one way every entry of a
 * session is made. */
void session_entry(const struct session *s, struct session_out *out,
		   entry_build build, const void *arg);

/* After an entry has been made in out: 1 when it was cut short in the
 * short line and has been started again in out->spill, so that the caller
 * makes it again there; 0 when it is done (whole, or there is no spill). */
int line_again(struct session_out *out);

/* Appends the bytes of str up to its NUL to the out line as they are. The
 * line helpers append what fits and set out->cut when something did not. */
void line_add(struct session_out *out, const char *str);

/* Appends the byte c to the out line as the log shows a byte of a name or
 * a text: 0x00-0x1F but tab, and 0x7F, in caret notation ("^[" for ESC,
 * "^?" for DEL), any other byte as it is. The caller has made room for two
 * bytes. */
static inline void line_shown(struct session_out *out, unsigned char c)
{
	if ((c < 0x20 && c != '\t') || c == 0x7f) {
		out->line[out->len++] = '^';
		c = c == 0x7f ? '?' : (unsigned char)(c + 0x40);
	}
	out->line[out->len++] = (char)c;
}

/* Appends name to the out line as the log shows a name: each byte of
 * 0x00-0x1F but tab, line break included, and 0x7F in caret notation
 * ("^[" for ESC, "^J" for a line break, "^?" for DEL), every other byte as
 * it is. At most CHAT_NAME_MAX bytes of name are read. */
void line_name(struct session_out *out, const char *name);

/* Appends text to the out line as the rest of the entry whose prefix is
 * the first prefix_len bytes of the line (the speaker's "NAME: " or
 * "***NAME "). Control bytes are shown as line_name shows them, but for a
 * line break, which ends the line; when more text follows, the next line
 * starts with the prefix again. The entry always ends with a line end,
 * added when the text has none. Every entry whose text holds at most
 * FRAME_SIZE bytes and whose prefix is at most SESSION_PREFIX_MAX fits
 * whole in SESSION_LINE_SIZE bytes. */
void line_text(struct session_out *out, int prefix_len, const char *text);

/* Appends the decimal digits of value (a '-' first when negative). The
 * caller has made room for 20 bytes. */
void line_int(struct session_out *out, long long value);

/* Appends the time ms (milliseconds since 1970-01-01 UTC, not negative)
 * as RFC 3339 in UTC with milliseconds: "2026-12-16T21:46:06.123Z", 24
 * bytes, for which the caller has made room. */
void line_time(struct session_out *out, long long ms);

/* Bytes that line_json may write for one byte of a string. */
#define JSON_BYTE_MAX 6

/*
 * Appends the bytes of str up to its NUL, at most max of them, as the
 * inside of a JSON string (no quotes): UTF-8 sequences as they are, but
 * '"', '\\', the control bytes, DEL and the C1 controls (U+0080 to
 * U+009F) escaped, and each byte that is not part of a well-formed UTF-8
 * sequence as the escape of U+DC80 to U+DCFF whose low byte is that byte
 * ("\udce9" for 0xE9), which no well-formed text can give: no byte is
 * lost, and no string can end early or break the line.
 */
void line_json(struct session_out *out, const char *str, int max);

/*
 * Appends the start of a JSON entry, up to the process id:
 * {"time":"...","kind":"KIND","pid":PID
 * kind holds at most 16 bytes, none of them to escape. Nothing is appended
 * and out->cut is set when fewer than JSON_HEAD_MAX bytes are left.
 */
#define JSON_HEAD_MAX 96
void line_json_head(struct session_out *out, long long ms, const char *kind,
		    int pid);

/* The JSON entry of a session's event: the head, the peer, its port and
 * the name, then, when key is not NULL, key with value (at most FRAME_SIZE
 * bytes) as a string; then "}" and the line end. */
void session_json(const struct session *s, struct session_out *out,
		  const char *kind, const char *key, const char *value);

/* Copies the name that text makes (chat_name_len) into name, which holds
 * FRAME_SIZE bytes; text holds at most FRAME_SIZE bytes before its NUL. */
void take_name(char *name, const char *text);

/*
 * The three steps of a session, with no I/O: each fills out with the
 * console entry and what to do next; out->spill must be set. frame points
 * at FRAME_SIZE + 1 bytes, the last one 0; its text runs to its first NUL,
 * so nothing past the frame is ever read. They cannot fail.
 */

/*
 * Every log line that these write ends with a line end and names its
 * speaker; no byte of a name or a text can break a line or reach the
 * terminal that shows the log as a control byte (see line_name and
 * line_text). Lines of plain text are as the protocol's example shows.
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

/* Why a session leaves. */
enum {
	DEPART_EXIT = 0,	/* "/exit" */
	DEPART_PEER,		/* the connection ended without it */
	DEPART_IDLE,		/* no frame for the idle timeout */
	DEPART_STOPPED		/* the server stops */
};

/* The departure line for s; ack 0, end 1. The plain log shows every
 * departure alike, and none at all for a stop (the server's own last line
 * tells it); a JSON entry tells them apart: kind "exit" after "/exit",
 * otherwise kind "closed" with a "reason": "peer", "idle" or "stopped". */
void session_depart(const struct session *s, int why,
		    struct session_out *out);

/*
 * The listener. It accepts on a non-blocking listening socket, waits in
 * listener_wait with every signal it handles blocked at all other times
 * (so that a stop or an ended session is seen between two steps, never
 * lost inside one), checks each connection against the operator's limits
 * and forks a session for it. It keeps a record of its live sessions,
 * so that a stop can end them and wait for them before the log's last line.
 */

/* The limits an operator sets; 0 for none. */
struct server_limits {
	int max_sessions;	/* live sessions */
	int max_per_address;	/* live sessions of one IPv4 address or one
				 * IPv6 /64 */
	int max_startups;	/* connections not yet logged in past which
				 * new ones are refused (START) */
	int startups_rate;	/* per cent refused at START, rising
				 * linearly to 100 at startups_full; 100
				 * for the single-number form */
	int startups_full;	/* connections not yet logged in at which
				 * every new one is refused (FULL) */
	int idle_timeout;	/* seconds without a frame after login */
};

/* Whether a new connection is dropped when starting connections are not
 * yet logged in, as --max-startups=START:RATE:FULL says: never below
 * START, always from FULL on, in between with a probability that rises
 * linearly from RATE per cent at START. roll is a number from 0 to 99
 * drawn at random; with max_startups 0 nothing is dropped. */
bool startup_drop(const struct server_limits *limits, int starting,
		  unsigned roll);

/* The networks of --proxy-from that the listener keeps at most. */
#define PROXY_FROM_MAX 64

/* What the command line asks of the server. */
struct server_options {
	struct server_limits limits;
	int login_timeout;	/* -t: seconds, 0 for never */
	int json;		/* -j: the log as JSON Lines */
	int proxy;		/* --proxy-protocol */
	int port;		/* the PORT argument; -1 when none was given */
	struct sockaddr_storage listen_on;	/* --listen; family 0 for
						 * every address */
	const char *log_path;	/* --log; NULL for standard output */
	int metrics_port;	/* --metrics; 0 for none */
	struct sockaddr_storage metrics_on;	/* its address; family 0
						 * for every address */
	struct proxy_net proxy_from[PROXY_FROM_MAX];	/* --proxy-from */
	int proxy_from_count;	/* 0: every peer is served */
	struct proxy_net exempt_from[PROXY_FROM_MAX];	/* --exempt-from */
	int exempt_count;	/* networks that --max-per-address spares */
	int keepalive;		/* --keepalive: seconds, 0 for none */
};

/* Seconds that TCP keeps at most between keepalive probes. */
#define KEEPALIVE_MAX 32767

/* Reads the command line into o. --help and --version are answered on
 * standard output and end the process with status 0; a mistake ends it
 * through bad_command_line. */
void server_options(int argc, char **argv, struct server_options *o);

/* A command line the server cannot serve: writes why on standard error
 * (tell_error of a, b, c and d), the log's usage line ("Invalid Input:
 * ./server [port]") on standard output, and ends the process with status
 * 1. */
__attribute__((noreturn)) void bad_command_line(const char *a,
					       const char *b,
					       const char *c,
					       const char *d);

/* Whether the peer may be served under o's --proxy-from networks: always
 * when there are none. */
bool from_balancer(const struct server_options *o,
		   const struct sockaddr_storage *peer);

/* Whether the address of peer (IPv4, IPv6, or IPv4 mapped into IPv6) is
 * in one of the count networks of nets; false for another family and
 * when count is 0. */
bool in_networks(const struct proxy_net *nets, int count,
		 const struct sockaddr_storage *peer);

/* Asks TCP to probe every connection accepted on the listening socket fd
 * once it has been idle for seconds, and to close it when the peer has
 * not answered, or has not acknowledged what was sent, for about twice
 * that: a peer that vanished without a word frees its session. Accepted
 * connections take these settings from fd. Nothing when seconds is 0. */
void set_keepalive(int fd, int seconds);

/* Sessions that the listener can keep track of when no --max-sessions
 * says fewer; a connection beyond that is refused as over max-sessions. */
#define SESSION_TABLE_MAX 65536

/* One live session, as the listener knows it. */
struct session_slot {
	pid_t pid;		/* 0: the slot is free */
	unsigned char key[8];	/* the peer's IPv4 address, or the first 8
				 * bytes (the /64) of its IPv6 address */
	unsigned char family;	/* AF_INET or AF_INET6; 0 for nobody yet (a
				 * proxied session before its header) */
};

/* The limits and checks whose refusals are counted, one series each. */
enum {
	REFUSED_MAX_SESSIONS = 0,
	REFUSED_MAX_PER_ADDRESS,
	REFUSED_MAX_STARTUPS,
	REFUSED_PROXY_FROM,
	REFUSED_PROXY_PROTOCOL,
	REFUSED_KINDS
};

/* The name of each kind of refusal, as the log and the metrics give it
 * ("max-sessions" for REFUSED_MAX_SESSIONS). */
extern const char *const refusal_names[REFUSED_KINDS];

/* The kind whose name is limit (one of refusal_names); REFUSED_KINDS for
 * any other text or NULL. */
int refusal_kind(const char *limit);

/* TABLE_MAGIC in its first word tells a listener that a descriptor holds
 * a shared area of this layout. */
#define TABLE_MAGIC 0x43484154u

/*
 * The shared area: what the listener and its sessions both read or
 * write, in one memory file (memfd) that the listener maps MAP_SHARED
 * before its first fork, so that every session works on the same pages
 * (and copies none of them), and that a reloaded listener takes over by
 * its descriptor. Its layout, from the start of the mapping:
 *
 *   struct table_shared          the head below
 *   struct session_slot[size]    one slot a session
 *   unsigned char[size]          login bytes: a session sets its own to 1
 *                                once its login is in the log
 *
 * Marks (high, live) are written by the listener alone; counters by
 * whichever process counts, with atomic adds (table_count), and they only
 * grow: unsigned, so that they wrap rather than overflow. A new field
 * goes at the end of the head: head_size then tells an image of another
 * layout, which takes nothing over.
 */
struct table_shared {
	unsigned int magic;		/* TABLE_MAGIC */
	unsigned int head_size;		/* sizeof(struct table_shared) */
	unsigned int slot_size;		/* sizeof(struct session_slot) */
	int size;			/* slots */
	volatile int high;		/* one past the highest slot in use */
	volatile int live;		/* slots in use */
	/* Bumped each time the log file is opened again (SIGUSR1): a
	 * session that sees a number other than its own opens it too. */
	volatile unsigned int log_generation;
	unsigned int pad;
	unsigned long long connections;	/* accepted by the listener */
	unsigned long long refused[REFUSED_KINDS];	/* connections
							 * refused, logged or
							 * not */
	unsigned long long messages;	/* frames after the login, logged
					 * and acknowledged */
	unsigned long long log_write_failures;	/* log writes that failed */
	unsigned long long reloads;	/* SIGHUPs that took effect */
	/* The rate limit of refusal entries, one for every process (see
	 * log_refusal), each word changed only by compare-and-swap: */
	unsigned long long refusal_window;	/* (second << 8) | entries
						 * written in that second */
	unsigned long long refusals_left_out;	/* (second << 32) | refusals
						 * of that second not yet
						 * told; 0 for none */
	/* 1 while the last write to the log failed: a balancer's health
	 * check is then not answered (see log_takes_writes). */
	volatile unsigned int log_failing;
	unsigned int pad2;
};

/* Adds one to the shared counter c, from any process. Safe in a signal
 * handler. */
static inline void table_count(unsigned long long *c)
{
	__atomic_fetch_add(c, 1ULL, __ATOMIC_RELAXED);
}

/* What a session's login byte says of it. A session that is leaving no
 * longer counts for --max-per-address: its user may come back at once,
 * before the listener has reaped it. */
/* Milliseconds that a connection over --max-per-address waits before it
 * is refused: a user who left with "/exit" and connects again straight
 * away may be ahead of the session that reads the "/exit". */
#define LEAVING_WAIT_MS 500

enum {
	SLOT_STARTING = 0,	/* its login is not in the log yet */
	SLOT_IN = 1,		/* logged in */
	SLOT_LEAVING = 2	/* its last entry is written; it is closing */
};

/* The listener's record of its sessions, the shared area's parts. Every
 * pointer is NULL until table_open. */
struct session_table {
	struct table_shared *shared;	/* the head */
	struct session_slot *slots;	/* shared->size of them */
	volatile unsigned char *logged_in;	/* one byte a slot */
	int fd;				/* the memory file; -1 before */
};
extern struct session_table gl_sessions;

/* The listener's process id, set once before its first fork. A session
 * tells itself from the listener by its own id rather than by a flag of
 * its own: a session that wrote a global would copy the whole page of it
 * (see bench/README.md). */
extern pid_t gl_listener_pid;

/* What the listener keeps of its start for a reload: the path of its own
 * program file (read from /proc/self/exe when it started, so that a
 * binary installed over it since is what runs next) and a copy of its
 * arguments, which a process title may overwrite. path is NULL when it
 * could not be read. */
struct listener_image {
	char *path;
	char **argv;
};
extern struct listener_image gl_image;

/* Fills gl_image from argv (argc elements and the NULL after them). */
void keep_image(int argc, char **argv);

/* The variable that hands a reloaded listener what it takes over:
 * "LISTENER:TABLE:METRICS", three descriptor numbers (-1 for none). */
#define RELOAD_VARIABLE "CHATKIT_RELOAD"

/* The descriptors a reloaded listener takes over, -1 for none. */
struct handed_state {
	int listener;
	int table;
	int metrics;
};

/* Reads RELOAD_VARIABLE, and removes it from the environment. Returns 1
 * with *st filled when this process is a reloaded listener (the
 * variable holds three numbers and the listener's is a listening
 * socket), 0 otherwise. */
int handed_state(struct handed_state *st);

/* Takes over the shared area on descriptor fd (made by table_open in an
 * earlier image of this process). Returns 0, or -1 when it is not an
 * area of this layout, which is then left alone. */
int table_adopt(int fd);

/* Runs gl_image again in this process: every descriptor of st stays
 * open across the exec and is named in RELOAD_VARIABLE; what the old
 * image counted and has not logged is logged first. Returns only when the
 * exec failed, having logged why ("Cannot reload: REASON." or a JSON
 * entry of kind "reload" with "error"); the listener goes on serving. */
void reload_listener(const struct handed_state *st);

/* The one entry of a reload, written by the new image once it has taken
 * everything over: plain "Server reloaded.", or JSON of kind "reload"
 * with the sessions taken over; with taken 0 the sessions could not be
 * (an image of another layout), which the entry says. */
void log_reload(int taken);

/* The graceful stop: closes the listening socket at once, waits while
 * the sessions end by themselves (serving nothing but the metrics, and a
 * stop, which ends them as end_listener does), then writes "Exiting
 * Server.\n" and ends with status 0. Never returns. */
__attribute__((noreturn)) void drain_listener(void);

/* The signal that asked the listener to stop, 0 while none has. */
extern volatile sig_atomic_t gl_stop;

/* The signal mask the listener started with: in force in its sessions and
 * while it waits. */
extern sigset_t gl_open_mask;

/* Sets up gl_sessions for limits: the shared area, with room for
 * max_sessions or for SESSION_TABLE_MAX sessions, its descriptor
 * close-on-exec. Ends the process through error_func when it cannot be
 * made. */
void table_open(const struct server_limits *limits);

/* The key of addr's address for max-per-address, stored in slot. */
void table_key(const struct sockaddr_storage *addr,
	       struct session_slot *slot);

/* Records pid in a free slot with the key of probe; returns the slot's
 * index, or -1 when no slot is free (which table_refusal has ruled out).
 * A slot taken before its session's process id is known holds
 * TABLE_RESERVED, a number no process has. */
#define TABLE_RESERVED (-1)
int table_add(pid_t pid, const struct session_slot *probe);

/* Forgets pid. Safe in a signal handler that interrupts only
 * listener_wait. */
void table_remove(pid_t pid);

/* The name of the limit that a new connection whose key is in probe
 * would go over ("max-sessions", "max-per-address", "max-startups"), with
 * the limit in *max; NULL when it may be served. *roll is the
 * connection's draw for startup_drop, one a connection however often it
 * is checked: NO_ROLL until it is needed, then drawn and kept there. */
#define NO_ROLL 100u
const char *table_refusal(const struct server_limits *limits,
			  const struct session_slot *probe, unsigned *roll,
			  int *max);

/*
 * The metrics (--metrics): the listener answers "GET /metrics" over HTTP
 * in Prometheus' text format, from the shared area's counters, on
 * non-blocking sockets that it watches in listener_wait besides the
 * chat's: a reader that is slow, silent or gone never holds up the chat.
 * At most METRICS_CLIENTS are served at once (one more is closed at
 * once), each for at most METRICS_CLIENT_MS.
 */
#define METRICS_CLIENTS 8
#define METRICS_CLIENT_MS 5000
#define METRICS_REQUEST_MAX 2048
#define METRICS_REPLY_MAX 4096

struct metrics_client {
	int fd;			/* -1: the slot is free */
	int state;		/* what it waits for (metrics_serve's) */
	long long deadline;	/* mono_ms when it is closed whatever */
	int got;		/* bytes of the request read */
	int sent;		/* bytes of the reply written */
	int len;		/* bytes of the reply */
	char in[METRICS_REQUEST_MAX];
	char out[METRICS_REPLY_MAX];
};

struct metrics_server {
	int fd;			/* the listening socket; -1 without --metrics */
	/* Zero-filled storage, set up by metrics_start: without --metrics
	 * its pages are never touched, so they cost no process memory. */
	struct metrics_client (*clients)[METRICS_CLIENTS];
};
extern struct metrics_server gl_metrics;

/* Starts serving the metrics on fd, a listening socket (made by
 * open_socket or handed over by a reload): non-blocking, close-on-exec. */
void metrics_start(int fd);

/* Adds to fds (room for max) the metrics' sockets and what each waits
 * for; returns how many were added. */
int metrics_poll_fds(struct pollfd *fds, int max);

/* timeout_ms (negative: none) cut to the nearest deadline of a metrics
 * client. */
int metrics_timeout(int timeout_ms);

/* Does what fds (the n entries that metrics_poll_fds added, with their
 * revents) allow: accepts, reads requests, writes replies, closes what
 * is done or late. Never blocks. */
void metrics_serve(const struct pollfd *fds, int n);

/* The HTTP status for the len bytes of a request's head: 200 for "GET
 * /metrics" (or HEAD; a query after the path is allowed), 404 for any
 * other path, 405 for another method, 400 for a request line that is not
 * HTTP/1.x. */
int metrics_status(const char *req, int len);

/* Writes the metrics' text, from gl_sessions, into buf (size bytes);
 * returns its length (cut at size). */
int metrics_render(char *buf, int size);

/* In a session: closes the metrics' sockets, which are the listener's
 * alone; gl_metrics is left untouched (and is not to be used again). */
void metrics_forget(void);

/* Waits until fd can be accepted on, a signal the listener handles comes,
 * or timeout_ms passes (negative: no end); with fd negative, only for a
 * signal or the time. While it waits, the signals of gl_open_mask are let
 * in; one that comes as the wait ends for a connection stays pending
 * until the next wait that blocks, or take_signals. Returns WAIT_LOG_GONE
 * when fd is not negative and the log's reader has gone (descriptor 1
 * reports an error or a hang-up), WAIT_READY when fd has a connection to
 * accept, 0 otherwise (a signal, or the time). */
#define WAIT_LOG_GONE 1
#define WAIT_READY 2
int listener_wait(int fd, int timeout_ms);

/* Lets in the listener's signals that are pending, if any: its handlers
 * run now. */
void take_signals(void);

/* Stops the listener: closes the listening socket, asks every session to
 * end, waits for them (at most STOP_WAIT_MS, then kills the rest), writes
 * last (when not NULL) as the log's last line and ends the process with
 * status. */
#define STOP_WAIT_MS 3000
void end_listener(const char *last, int status);

/* Refused connections: the entry that says so, rate-limited to
 * REFUSALS_LOGGED a second (a second of the wall clock) across the
 * listener and every session; the ones left out are counted, each once,
 * and told in one entry for their second, stamped with its time: before
 * the next entry logged in a later second, by the listener as soon as
 * the second has passed (flush_refusals), or at the stop. A max below 0
 * is not shown (a refusal by --proxy-from has none). */
#define REFUSALS_LOGGED 10
void log_refusal(const struct sockaddr_storage *peer, const char *limit,
		 int max);

/* Takes one refusal under the rate limit: 1 when its entry may be
 * written now (a count of an earlier second that waited has then been
 * told first), 0 when it has been counted among those left out. Every
 * refusal entry goes through here. */
int refusal_admit(void);
/* Starts the entry of a refused connection from peer: plain "Refused
 * ADDR port N: LIMIT", or the JSON entry's head of kind "refused", the
 * peer and "limit":"LIMIT". The caller ends it ("." or "}", and the line
 * end). */
void line_refused(struct session_out *out,
		  const struct sockaddr_storage *peer, const char *limit);

/* Internal to the rate limit: writes the entry that tells count
 * refusals left out in the second second (since the epoch), stamped with
 * its start: "Refused N more connections.", or kind "refused" with
 * "more". */
void tell_left_out(unsigned long long second, unsigned long long count);

/* Tells the count of refusals left out when there is one and its second
 * has passed, or whatever its second with all. Returns the milliseconds
 * until a count that waits is due (1 to 1000), or -1 when none waits:
 * how long the listener may wait before it calls again. */
int flush_refusals(int all);

/* Whether the log takes writes: 1 unless the last write failed; then a
 * line saying that it takes them again is tried, and its result tells. */
int log_takes_writes(void);

/* What a server answers a balancer's health check (a LOCAL header) with
 * while its log takes writes. */
#define CHECK_ANSWER "chatkit up\n"
#define CHECK_ANSWER_SIZE 11

/* "Error forking." for the connection from peer, whose address a JSON
 * entry gives. */
void log_fork_failure(const struct sockaddr_storage *peer);

/* Appends the fields of a peer to a JSON entry: ,"peer":"ADDR","port":N.
 * The caller has made room for SESSION_PEER_SIZE * JSON_BYTE_MAX + 32
 * bytes. */
void line_peer(struct session_out *out, const char *text, int port);

/* The JSON entry that starts the log: the address and port listened on
 * and the limits. Nothing in the plain log. */
void log_start(int fd, const struct server_limits *limits);

/* Tells a supervisor that waits for it (NOTIFY_SOCKET) state, such as
 * "READY=1"; nothing when none waits. */
void notify_supervisor(const char *state);

#ifdef __cplusplus
}
#endif

#endif
