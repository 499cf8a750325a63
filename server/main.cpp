#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "my.h"
#include "proxy.h"
#include "server.h"

namespace {

/* The signals that the listener handles (see listener_signal for the
 * meaning of each), and whether each is: a SIGHUP ignored at start
 * (nohup) stays ignored. */
const int stops[] = { SIGINT, SIGTERM };
const int asks[] = { SIGHUP, SIGQUIT, SIGUSR1 };
bool hup_ignored;

bool handled(int sig)
{
	return !(sig == SIGHUP && hup_ignored);
}

/* handler for each of sigs that is handled, every signal of the
 * listener's own blocked while it runs. */
void on(const int *sigs, int n, void (*handler)(int))
{
	struct sigaction sa = {};

	sa.sa_handler = handler;
	sigemptyset(&sa.sa_mask);
	for (int sig : stops)
		sigaddset(&sa.sa_mask, sig);
	for (int sig : asks)
		sigaddset(&sa.sa_mask, sig);
	for (int i = 0; i < n; i++)
		if (handled(sigs[i]))
			sigaction(sigs[i], &sa, NULL);
}

/*
 * The listener's signals are blocked but while it waits (listener_wait),
 * so that each is seen between two steps of its loop and none is lost
 * between a test of gl_stop and a wait. The log's reader going away must
 * be a failed write, never a SIGPIPE that ends a process unheard.
 */
void set_up_signals(void)
{
	struct sigaction sa = {};
	sigset_t block;

	sigaction(SIGHUP, NULL, &sa);
	hup_ignored = sa.sa_handler == SIG_IGN;
	sigprocmask(SIG_SETMASK, NULL, &gl_open_mask);
	/* The sessions' timeouts are alarms: a launcher that blocked
	 * SIGALRM must not make them never fire. */
	sigdelset(&gl_open_mask, SIGALRM);
	sigemptyset(&block);
	for (int sig : stops)
		sigaddset(&block, sig);
	for (int sig : asks)
		sigaddset(&block, sig);
	sigaddset(&block, SIGCHLD);
	for (int sig = 1; sig < NSIG; sig++)
		if (sigismember(&block, sig) == 1)
			sigdelset(&gl_open_mask, sig);
	sigprocmask(SIG_BLOCK, &block, NULL);
	on(stops, 2, exit_server);
	on(asks, 3, listener_signal);
	sa = {};
	sa.sa_handler = reap_sessions;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
	sigaction(SIGCHLD, &sa, NULL);
	signal(SIGPIPE, SIG_IGN);
	/* The listener never sets an alarm: SIGALRM is its sessions'. */
	sa = {};
	sa.sa_handler = exit_login_wait;
	sigemptyset(&sa.sa_mask);
	sigaction(SIGALRM, &sa, NULL);
}

/* A log on a file is written at its end, wherever another writer or a
 * rotation (copytruncate) has left it: without O_APPEND, a truncated file
 * grows a hole of NUL bytes up to where this process last wrote. */
void append_to_log(void)
{
	struct stat st;
	int flags = fcntl(1, F_GETFL);

	if (fstat(1, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0)
		fcntl(1, F_SETFL, flags | O_APPEND);
}

/* "cannot open the log PATH", for standard error. */
const char *log_failure(const char *path)
{
	static struct session_out out;

	line_start(&out, out.short_line, SESSION_SHORT_SIZE);
	line_add(&out, "cannot open the log ");
	line_add(&out, path);
	out.line[out.len < SESSION_SHORT_SIZE ? out.len : SESSION_SHORT_SIZE - 1] = '\0';
	return out.line;
}

/*
 * The session asks the kernel for SIGINT when the listener ends, however
 * it ends (a SIGKILL included), and so ends as an interrupt ends it. A
 * listener that ended before the request was made sends nothing; the
 * session's parent is then no longer the listener, and the session ends
 * at once.
 */
void follow_listener(pid_t listener)
{
	prctl(PR_SET_PDEATHSIG, SIGINT);
	if (getppid() != listener)
		exit_server_cliet(SIGINT);
}

/* A process table that is full empties only as sessions end: trying the
 * next connection at once would turn the listener into a busy loop. A
 * session that ends meanwhile cuts the pause short with its SIGCHLD. */
void fork_failed(int conn, const struct sockaddr_storage *peer)
{
	log_fork_failure(peer);
	close(conn);
	listener_wait(-1, 100);
}

/* Connections over --max-per-address that wait a moment (see park). */
const int PARK_MAX = 16;

struct parked_conn {
	int fd;
	struct sockaddr_storage peer;
	struct session_slot probe;
	struct server_limits limits;
	unsigned roll;
	long long until;
};

parked_conn parked[PARK_MAX];
int parked_count;

/* The signals stay blocked across fork until the new session has its own
 * handlers: one in that window must not run the listener's. The slot is
 * taken before the fork, so that the session knows its login byte. */
void fork_session(int conn, struct session_setup *setup,
		  const struct session_slot *probe)
{
	int slot = table_add(TABLE_RESERVED, probe);
	pid_t pid = fork();

	if (pid == 0) {
		/* The handlers stay the listener's, which serve a session
		 * in any process but the listener: no call to change them. */
		follow_listener(gl_listener_pid);
		metrics_forget();
		if (slot >= 0)
			setup->logged_in = gl_sessions.logged_in + slot;
		setup->slot = slot;
		sigprocmask(SIG_SETMASK, &gl_open_mask, NULL);
		close(gl_env[GL_LISTENER]);
		for (int i = 0; i < parked_count; i++)
			if (parked[i].fd != conn)
				close(parked[i].fd);
		run_session(conn, setup);
	}
	if (pid < 0) {
		table_remove(TABLE_RESERVED);
		fork_failed(conn, &setup->peer);
		return;
	}
	gl_sessions.slots[slot].pid = pid;
	/* The session has its own copy; keeping this one would leak a
	 * descriptor per connection until accept fails. */
	close(conn);
}

/* Connections accepted, at most, between two looks at pending signals. */
const int SIGNALS_EVERY = 16;

/* Failures of accept that the listener outlives: a shortage of
 * descriptors or memory passes as sessions end. */
bool shortage(int err)
{
	return err == EMFILE || err == ENFILE || err == ENOBUFS ||
	       err == ENOMEM;
}

/*
 * A connection over --max-per-address is not refused at once: a user who
 * left with "/exit" and connects again straight away may be ahead of the
 * session that reads the "/exit", whose end (its slot marked leaving, its
 * SIGCHLD) comes a moment later. Such a connection waits, up to
 * LEAVING_WAIT_MS, and is tried again whenever the listener is about to
 * wait or takes its signals; at most PARK_MAX wait, so a flood is refused
 * at once as ever.
 */
/* Whether conn, over the limit named over, may wait; it then does. */
bool park(int conn, const struct sockaddr_storage *peer,
	  const struct session_slot *probe,
	  const struct server_limits *limits, unsigned roll, const char *over)
{
	if (parked_count == PARK_MAX ||
	    refusal_kind(over) != REFUSED_MAX_PER_ADDRESS)
		return false;
	/* A reload's exec must not take a waiting connection along. */
	fcntl(conn, F_SETFD, FD_CLOEXEC);
	parked[parked_count++] = { conn, *peer, *probe, *limits, roll,
				   mono_ms() + LEAVING_WAIT_MS };
	return true;
}

/* Serves the waiting connections that are within the limits now and
 * refuses those whose time is up (every one still over them, with
 * settle); the milliseconds until the next one's time is up, -1 when
 * none waits. */
int retry_parked(struct session_setup *setup, bool settle)
{
	long long now = mono_ms();
	int next = -1;

	for (int i = 0; i < parked_count;) {
		parked_conn *p = &parked[i];
		int max = 0;
		const char *over = table_refusal(&p->limits, &p->probe,
						 &p->roll, &max);

		if (over && !settle && now < p->until) {
			int left = (int)(p->until - now);

			if (next < 0 || left < next)
				next = left;
			i++;
			continue;
		}
		setup->peer = p->peer;
		gl_env[GL_CONNECTION] = p->fd;
		if (over) {
			close(p->fd);
			log_refusal(&p->peer, over, max);
		} else {
			fork_session(p->fd, setup, &p->probe);
		}
		*p = parked[--parked_count];
	}
	return next;
}

/* The wait before the listener's next look: until the next count of
 * refusals is due or a waiting connection's time is up. */
int next_wait(struct session_setup *setup)
{
	int a = flush_refusals(0);
	int b = parked_count ? retry_parked(setup, false) : -1;

	return a < 0 ? b : b < 0 || a < b ? a : b;
}

/* What a signal asked of the listener, done between two connections. A
 * graceful stop comes before a reload asked at the same time. The new
 * image knows nothing of connections that wait for a seat: each is
 * settled before the exec, served if it fits now, else refused as when
 * its time is up, so that none leaves unlogged and uncounted. */
void answer(int fd, struct session_setup *setup)
{
	int asked = gl_asked;

	gl_asked = 0;
	if (asked & ASK_REOPEN)
		reopen_log();
	if (asked & ASK_GRACEFUL)
		drain_listener();
	if (asked & ASK_RELOAD) {
		struct handed_state st = { fd, gl_sessions.fd, gl_metrics.fd };

		if (parked_count) {
			take_signals();
			retry_parked(setup, true);
		}
		reload_listener(&st);
	}
}

/* Behind a balancer every connection comes from the balancer's address:
 * the per-address limit waits for the client that the header names, and
 * each session checks it for its own. */
void serve(int fd, const struct server_options *o)
{
	const struct server_limits *limits = &o->limits;
	int proxy = o->proxy;
	struct session_setup setup = {};
	struct server_limits before_fork = *limits;
	int since_signals = 0;
	int waited = 1;
	int shown = gl_sessions.shared->live;

	setup.login_timeout = o->login_timeout;
	setup.idle_timeout = limits->idle_timeout;
	setup.proxy = proxy;
	setup.exempt = o->exempt_from;
	setup.exempt_count = o->exempt_count;
	if (proxy) {
		setup.max_per_address = limits->max_per_address;
		before_fork.max_per_address = 0;
	}
	for (;;) {
		struct session_slot probe = {};
		const char *over;
		int max = 0;
		int conn;

		if (gl_stop)
			end_listener("Exiting Server.\n",
				     gl_stop == SIGTERM ? 0 : 1);
		if (gl_asked)
			answer(fd, &setup);
		if (gl_sessions.shared->live != shown) {
			shown = gl_sessions.shared->live;
			title_listener(fd);
		}
		/* After a fork the next connection is waited for first: when
		 * none is queued, as is most often so, an accept would only
		 * fail; so would one after a wait that a signal ended (a
		 * session's end). */
		if (!waited) {
			int r = listener_wait(fd, next_wait(&setup));

			if (r == WAIT_LOG_GONE)
				end_listener(NULL, 1);
			waited = r == WAIT_READY;
			continue;
		}
		waited = 0;
		conn = accept_connection(fd, &setup.peer);
		if (conn < 0) {
			if (errno == EAGAIN || errno == EWOULDBLOCK) {
				continue;
			} else if (shortage(errno)) {
				listener_wait(-1, 100);
			} else {
				end_listener("Cannot accept socket.\n", 1);
			}
			continue;
		}
		gl_env[GL_CONNECTION] = conn;
		table_count(&gl_sessions.shared->connections);
		/* Connections that never wait let no signal in: a stop and
		 * the ends of sessions are taken now and then, and before a
		 * refusal, which ended sessions may make needless. */
		if (++since_signals >= SIGNALS_EVERY) {
			since_signals = 0;
			take_signals();
			if (parked_count)
				retry_parked(&setup, false);
		}
		if (!from_balancer(o, &setup.peer)) {
			close(conn);
			log_refusal(&setup.peer, "proxy-from", -1);
			continue;
		}
		table_key(&setup.peer, &probe);
		if (proxy)
			probe.family = 0;
		const struct server_limits *now = &before_fork;
		struct server_limits exempt = before_fork;
		if (before_fork.max_per_address > 0 &&
		    in_networks(o->exempt_from, o->exempt_count, &setup.peer)) {
			exempt.max_per_address = 0;
			now = &exempt;
		}
		unsigned roll = NO_ROLL;
		over = table_refusal(now, &probe, &roll, &max);
		if (over) {
			take_signals();
			over = table_refusal(now, &probe, &roll, &max);
		}
		if (over && park(conn, &setup.peer, &probe, now, roll, over))
			continue;
		if (over) {
			close(conn);
			log_refusal(&setup.peer, over, max);
			continue;
		}
		fork_session(conn, &setup, &probe);
		waited = 0;
	}
}

}

/* "server [OPTION]... PORT"; what follows the port is ignored. */
int main(int argc, char **argv)
{
	struct server_options o;
	struct handed_state st;
	int fd;

	guard_std_fds();
	title_init(argc, argv);
	keep_image(argc, argv);
	server_options(argc, argv, &o);
	gl_json = o.json;
	if (o.log_path) {
		gl_log_path = o.log_path;
		if (open_log() < 0)
			start_failure("Cannot open log.\n", log_failure(o.log_path),
				      errno);
	}
	append_to_log();
	gl_listener_pid = getpid();
	set_up_signals();
	if (handed_state(&st)) {
		/* A reload: the sessions are this process's children still;
		 * those that ended while it changed image are reaped now. */
		int taken = table_adopt(st.table) == 0;

		fd = gl_env[GL_LISTENER] = st.listener;
		if (!taken) {
			if (st.table >= 0)
				close(st.table);
			table_open(&o.limits);
		}
		reap_sessions(0);
		table_count(&gl_sessions.shared->reloads);
		if (o.metrics_port && st.metrics >= 0)
			metrics_start(st.metrics);
		else if (st.metrics >= 0)
			close(st.metrics);
		log_reload(taken);
	} else {
		fd = activated_listener();
		if (fd < 0) {
			if (o.port < 0)
				bad_command_line("no port given, and no socket "
						 "handed over", NULL, NULL, NULL);
			fd = open_listener(o.port, o.listen_on.ss_family ?
							   &o.listen_on : NULL);
		}
		table_open(&o.limits);
		log_start(fd, &o.limits);
	}
	if (o.metrics_port && gl_metrics.fd < 0)
		metrics_start(open_socket(o.metrics_port,
					  o.metrics_on.ss_family ?
						  &o.metrics_on : NULL,
					  1));
	/* The listener never blocks in accept: it waits in listener_wait,
	 * where a stop reaches it. A handed socket may be either already. */
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	set_keepalive(fd, o.keepalive);
	title_listener(fd);
	notify_supervisor("READY=1");
	serve(fd, &o);
}
