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

/* The listener's process id, known to every session. */
pid_t listener_pid;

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
		 * once told so: no call to change them. */
		gl_in_session = 1;
		follow_listener(listener_pid);
		metrics_forget();
		if (slot >= 0)
			setup->logged_in = gl_sessions.logged_in + slot;
		setup->slot = slot;
		sigprocmask(SIG_SETMASK, &gl_open_mask, NULL);
		close(gl_env[GL_LISTENER]);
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

/* What a signal asked of the listener, done between two connections. A
 * graceful stop comes before a reload asked at the same time. */
void answer(int fd)
{
	int asked = gl_asked;

	gl_asked = 0;
	if (asked & ASK_REOPEN)
		reopen_log();
	if (asked & ASK_GRACEFUL)
		drain_listener();
	if (asked & ASK_RELOAD) {
		struct handed_state st = { fd, gl_sessions.fd, gl_metrics.fd };

		reload_listener(&st);
	}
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
			answer(fd);
		if (gl_sessions.shared->live != shown) {
			shown = gl_sessions.shared->live;
			title_listener(fd);
		}
		/* After a fork the next connection is waited for first: when
		 * none is queued, as is most often so, an accept would only
		 * fail. */
		if (!waited) {
			if (listener_wait(fd, -1))
				end_listener(NULL, 1);
			waited = 1;
			continue;
		}
		waited = 0;
		conn = accept_connection(fd, &setup.peer);
		if (conn < 0) {
			if (errno == EAGAIN || errno == EWOULDBLOCK) {
				waited = 1;
				if (listener_wait(fd, -1))
					end_listener(NULL, 1);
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
		}
		if (!from_balancer(o, &setup.peer)) {
			close(conn);
			log_refusal(&setup.peer, "proxy-from", -1);
			continue;
		}
		table_key(&setup.peer, &probe);
		if (proxy)
			probe.family = 0;
		over = table_refusal(&before_fork, &probe, &max);
		if (over) {
			take_signals();
			over = table_refusal(&before_fork, &probe, &max);
		}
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
	set_up_signals();
	listener_pid = getpid();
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
	title_listener(fd);
	notify_supervisor("READY=1");
	serve(fd, &o);
}
