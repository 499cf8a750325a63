/*
 * Starts real server and client processes for the tests and watches them from outside, through
 * /proc, sockets, pipes and files. Processes start in spawn(), which records each pid in started;
 * wait_exit() drops a pid it has reaped, and end_all() kills the groups of those still listed.
 * start_server_as() and start_client_as() build on spawn() and fill a run struct, which the output
 * and cleanup helpers then take. Most waits look first, then poll again after a short sleep until
 * a deadline taken from now_ms(). The socket helpers return a descriptor that the caller must
 * close, or -1.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Each pid here leads a process group of the same number, which is what lets end_all() signal it
// as a group.
std::vector<pid_t> started;

void sleep_ms(int ms)
{
	// tv_nsec must stay below one second, so 1500 ms is split into 1 s and 500000000 ns.
	struct timespec ts = { ms / 1000, (long)(ms % 1000) * 1000000L };

	nanosleep(&ts, NULL);
}

/* Socket inodes of pid's descriptors, as in /proc/net/tcp. */
std::set<std::string> socket_inodes(pid_t pid)
{
	std::set<std::string> inodes;

	for (const std::string &fd : open_fds(pid)) {
		size_t at = fd.find("socket:[");

		// In "7 -> socket:[12345]" the match is at 5 and the size is 19: skipping the 8 characters
		// of "socket:[" and taking 19 - 5 - 9 = 5 leaves "12345", without the closing bracket.
		if (at != std::string::npos)
			inodes.insert(fd.substr(at + 8, fd.size() - at - 9));
	}
	return inodes;
}

/* Whether the table of /proc/net/tcp or tcp6 at path has one of inodes
 * listening on port. */
bool table_listening(const char *path, const std::set<std::string> &inodes,
		     int port)
{
	// A table that cannot be opened, as on a host without IPv6, gives no lines and so counts as
	// not listening.
	std::ifstream tcp(path);
	std::string line;
	char want[16];

	// The tables show ports as four upper-case hex digits: 8080 becomes ":1F90".
	snprintf(want, sizeof(want), ":%04X", port);
	// The first line holds the column titles.
	std::getline(tcp, line);
	while (std::getline(tcp, line)) {
		// Fields are split at white space only, so the colon-joined pairs (addresses, queues,
		// timer) are one field each and the inode is the tenth.
		std::istringstream in(line);
		std::string sl, local, remote, st, queues, timer, retr, uid,
			tmo, inode;

		in >> sl >> local >> remote >> st >> queues >> timer >> retr >>
			uid >> tmo >> inode;
		// State 0A is listening. Only the last five characters of the local address are compared,
		// so the same test serves the short IPv4 and the long IPv6 form. The inode ties the socket
		// to the process: somebody else listening on the port does not count.
		if (st == "0A" && local.size() >= 5 &&
		    local.compare(local.size() - 5, 5, want) == 0 &&
		    inodes.count(inode))
			return true;
	}
	return false;
}

}

bool is_listening(pid_t pid, int port)
{
	// Read afresh on each call, so a caller that polls sees a socket opened since. A process that
	// is gone has no inodes, and the answer is false.
	std::set<std::string> inodes = socket_inodes(pid);

	return table_listening("/proc/net/tcp", inodes, port) ||
	       table_listening("/proc/net/tcp6", inodes, port);
}

int established_at(int port)
{
	char want[16];
	int count = 0;

	snprintf(want, sizeof(want), ":%04X", port);
	for (const char *path : { "/proc/net/tcp", "/proc/net/tcp6" }) {
		std::ifstream tcp(path);
		std::string line;

		std::getline(tcp, line);
		while (std::getline(tcp, line)) {
			std::istringstream in(line);
			std::string sl, local, remote, st;

			in >> sl >> local >> remote >> st;
			// State 01 is established. A loopback connection is listed once for each end; the
			// client's end has the port in its remote field, so each connection counts once.
			if (st == "01" && local.size() >= 5 &&
			    local.compare(local.size() - 5, 5, want) == 0)
				count++;
		}
	}
	return count;
}

bool have_ipv6_loopback(void)
{
	struct sockaddr_in6 addr = {};
	socklen_t len = sizeof(addr);
	int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
	int c = -1;

	addr.sin6_family = AF_INET6;
	addr.sin6_addr = in6addr_loopback;
	// The port in addr is still 0, so bind picks a free one and getsockname writes it back into
	// addr for the connect below. That connect completes from the listen queue, without an accept.
	if (fd >= 0 && bind(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0 &&
	    listen(fd, 1) == 0 &&
	    getsockname(fd, (struct sockaddr *)&addr, &len) == 0) {
		c = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (c >= 0 &&
		    connect(c, (struct sockaddr *)&addr, sizeof(addr)) != 0) {
			close(c);
			c = -1;
		}
	}
	if (fd >= 0)
		close(fd);
	if (c < 0)
		return false;
	close(c);
	return true;
}

long long now_ms(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

pid_t spawn(const std::string &path, const std::vector<std::string> &args,
	    int in_fd, int out_fd, int err_fd, const char *asan_extra,
	    const std::vector<std::string> &env)
{
	const char *asan = getenv("ASAN_OPTIONS");
	// Options already in the test's environment are kept, with the extra ones behind them after a
	// colon. Without asan_extra the child inherits the variable unchanged.
	std::string options = std::string(asan ? asan : "") + ":" +
			      (asan_extra ? asan_extra : "");
	std::vector<char *> argv;
	pid_t pid;

	argv.push_back((char *)path.c_str());
	for (const std::string &a : args)
		argv.push_back((char *)a.c_str());
	argv.push_back(NULL);
	pid = fork();
	if (pid == 0) {
		// Set here and again in the parent, since either may run first: the group exists both
		// before the program starts and before spawn() returns. The parent's call may fail once
		// the child has called execv, which does no harm as the child has set it by then.
		setpgid(0, 0);
		dup2(in_fd, 0);
		dup2(out_fd, 1);
		// With a negative err_fd the child keeps the test's own standard error.
		if (err_fd >= 0)
			dup2(err_fd, 2);
		// This must follow the dup2 calls, which copy from descriptors that it closes. It keeps
		// other sockets and pipe ends of the test from being held open by the child.
		close_range(3, ~0U, 0);
		if (asan_extra)
			setenv("ASAN_OPTIONS", options.c_str(), 1);
		// putenv keeps the pointer rather than a copy; the strings last until execv takes them
		// over. Coming after setenv, an entry in env can replace ASAN_OPTIONS too.
		for (const std::string &e : env)
			putenv((char *)e.c_str());
		// An ignored signal stays ignored across execv, and the test itself ignores SIGPIPE.
		signal(SIGPIPE, SIG_DFL);
		execv(path.c_str(), argv.data());
		// Reached only when execv fails. _exit leaves out the exit handlers and buffered output
		// that the child copied from the test.
		_exit(127);
	}
	if (pid > 0) {
		setpgid(pid, pid);
		started.push_back(pid);
	}
	return pid;
}

int wait_exit(pid_t pid, int timeout_ms)
{
	long long end = now_ms() + timeout_ms;
	int status;

	for (;;) {
		pid_t r = waitpid(pid, &status, WNOHANG);

		if (r == pid) {
			// Once reaped, the number can go to an unrelated process, so it leaves the list that
			// end_all() kills from.
			for (size_t i = 0; i < started.size(); i++)
				if (started[i] == pid)
					started.erase(started.begin() + (long)i);
			// This is the raw wait status, to be read with WIFEXITED and its kin: an exit code of
			// 1 comes back as 256.
			return status;
		}
		// A waitpid failure, as for a pid already reaped, gives -1 at once, the same as a timeout.
		if (r < 0 || now_ms() >= end)
			return -1;
		sleep_ms(2);
	}
}

void end_all(void)
{
	for (pid_t pid : started) {
		// The negative pid reaches the whole group, so processes the program forked die with it
		// unless they moved to another group.
		kill(-pid, SIGKILL);
		waitpid(pid, NULL, 0);
	}
	started.clear();
}

namespace {

/* Every process, read from /proc/PID/stat: pid, state letter, parent and
 * process group. The name in parentheses may hold anything, so the
 * fields are read after its last ')'. */
struct proc_stat {
	pid_t pid;
	char state;
	long ppid;
	long pgrp;
};

// This is a scan and not a snapshot: a process that starts or ends meanwhile may or may not be in
// the result.
std::vector<proc_stat> all_processes(void)
{
	std::vector<proc_stat> all;
	DIR *dir = opendir("/proc");
	struct dirent *e;

	while (dir && (e = readdir(dir))) {
		if (e->d_name[0] < '1' || e->d_name[0] > '9')
			continue;
		std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
		std::string stat;

		std::getline(f, stat);
		size_t close_paren = stat.rfind(')');
		// A process can end between readdir and the read; its line is then empty, and it is left
		// out.
		if (close_paren == std::string::npos)
			continue;
		// From "812 (a) b) S 1 812" this leaves " S 1 812": state S, parent 1, group 812.
		std::istringstream rest(stat.substr(close_paren + 1));
		proc_stat p = { (pid_t)atol(e->d_name), 0, 0, 0 };

		rest >> p.state >> p.ppid >> p.pgrp;
		all.push_back(p);
	}
	if (dir)
		closedir(dir);
	return all;
}

}

std::vector<std::pair<pid_t, char>> children_of(pid_t pid)
{
	std::vector<std::pair<pid_t, char>> kids;

	for (const proc_stat &p : all_processes())
		if (p.ppid == pid)
			kids.push_back({ p.pid, p.state });
	return kids;
}

bool wait_no_children(pid_t pid, int timeout_ms)
{
	long long end = now_ms() + timeout_ms;

	// The children are looked at before the clock, so even a timeout of 0 gets one true answer.
	while (!children_of(pid).empty()) {
		if (now_ms() >= end)
			return false;
		sleep_ms(5);
	}
	return true;
}

std::vector<pid_t> live_in_group(pid_t pgid)
{
	std::vector<pid_t> live;

	for (const proc_stat &p : all_processes())
		if (p.pgrp == pgid && p.state != 'Z' && p.state != 'X')
			live.push_back(p.pid);
	return live;
}

bool wait_group_gone(pid_t pgid, int timeout_ms)
{
	long long end = now_ms() + timeout_ms;

	while (!live_in_group(pgid).empty()) {
		if (now_ms() >= end)
			return false;
		sleep_ms(5);
	}
	return true;
}

std::set<std::string> open_fds(pid_t pid)
{
	std::set<std::string> fds;
	std::string dir_path = "/proc/" + std::to_string(pid) + "/fd";
	// A process that has ended, or whose directory may not be read, gives an empty set. When pid
	// is the caller's own, the descriptor behind dir is listed too.
	DIR *dir = opendir(dir_path.c_str());
	struct dirent *e;
	char target[256];

	while (dir && (e = readdir(dir))) {
		if (e->d_name[0] == '.')
			continue;
		// readlink adds no terminator, hence the byte kept back for it. Targets longer than 255
		// bytes are cut.
		ssize_t n = readlink((dir_path + "/" + e->d_name).c_str(),
				     target, sizeof(target) - 1);
		// The descriptor was closed since readdir named it.
		if (n < 0)
			continue;
		target[n] = '\0';
		fds.insert(std::string(e->d_name) + " -> " + target);
	}
	if (dir)
		closedir(dir);
	return fds;
}

int free_port(void)
{
	int port = 0;
	int fd = listen_any(&port);

	// The port must be released for the server to bind it. From here on another process can take
	// it, which is why start_server_as() tries again with a new one.
	close(fd);
	return port;
}

int listen_any(int *port)
{
	struct sockaddr_in addr = {};
	socklen_t len = sizeof(addr);
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Binding to port 0 lets the system choose, and getsockname reads the choice back. On failure
	// *port is left as it was.
	if (fd < 0 || bind(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0 ||
	    listen(fd, 64) < 0 ||
	    getsockname(fd, (struct sockaddr *)&addr, &len) < 0) {
		if (fd >= 0)
			close(fd);
		return -1;
	}
	*port = ntohs(addr.sin_port);
	return fd;
}

int accept_within(int fd, int timeout_ms)
{
	struct pollfd p = { fd, POLLIN, 0 };

	// A timeout and a poll error, a signal included, both end as -1.
	if (poll(&p, 1, timeout_ms) != 1)
		return -1;
	return accept4(fd, NULL, NULL, SOCK_CLOEXEC);
}

int connect_to(int port, int timeout_ms)
{
	return connect_from(NULL, port, timeout_ms);
}

int connect_from(const char *source, int port, int timeout_ms)
{
	struct sockaddr_in addr = {};
	// 1500 ms becomes 1 s and 500000 us. A timeout of 0 gives a zero timeval, which for these
	// socket options means no limit at all.
	struct timeval tv = { timeout_ms / 1000, (timeout_ms % 1000) * 1000 };
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

	if (fd < 0)
		return -1;
	if (source) {
		struct sockaddr_in from = {};

		from.sin_family = AF_INET;
		// Only the address is fixed; the source port stays 0 for the system to choose.
		if (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
		    bind(fd, (struct sockaddr *)&from, sizeof(from)) < 0) {
			close(fd);
			return -1;
		}
	}
	addr.sin_family = AF_INET;
	addr.sin_port = htons((unsigned short)port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Set before connect, because on Linux the send timeout bounds the connect as well.
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
	if (connect(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

int connect_address(const std::string &address, int port, int timeout_ms)
{
	struct sockaddr_storage addr = {};
	struct sockaddr_in *in4 = (struct sockaddr_in *)&addr;
	struct sockaddr_in6 *in6 = (struct sockaddr_in6 *)&addr;
	struct timeval tv = { timeout_ms / 1000, (timeout_ms % 1000) * 1000 };
	socklen_t len;

	// inet_pton takes numeric addresses only, so a host name fails both attempts and gives -1.
	if (inet_pton(AF_INET, address.c_str(), &in4->sin_addr) == 1) {
		in4->sin_family = AF_INET;
		in4->sin_port = htons((unsigned short)port);
		len = sizeof(*in4);
	} else if (inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr) == 1) {
		in6->sin6_family = AF_INET6;
		in6->sin6_port = htons((unsigned short)port);
		len = sizeof(*in6);
	} else {
		return -1;
	}
	// in4 and in6 are views of the same storage, so ss_family holds whichever family was set
	// above.
	int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);

	if (fd < 0)
		return -1;
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
	if (connect(fd, (struct sockaddr *)&addr, len) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

void close_with_reset(int fd)
{
	// Lingering switched on with a time of 0 makes close drop unsent data and send a reset.
	struct linger lg = { 1, 0 };

	setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
	close(fd);
}

std::string frame(const std::string &text)
{
	// Longer text is cut to FRAME_SIZE, so the result has that size whatever the input.
	std::string f = text.substr(0, FRAME_SIZE);

	f.resize(FRAME_SIZE, '\0');
	return f;
}

namespace {

bool send_bytes(int fd, const char *data, size_t size)
{
	size_t done = 0;

	while (done < size) {
		// MSG_NOSIGNAL turns a vanished peer into an error return. A send may take only part, so
		// the loop goes on from done; after a false result, some of the data may already be out.
		ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += (size_t)n;
	}
	return true;
}

}

bool send_all(int fd, const std::string &data)
{
	return send_bytes(fd, data.data(), data.size());
}

bool send_frame(int fd, const std::string &text)
{
	char f[FRAME_SIZE] = {};

	// Cuts and pads just as frame() does: the array starts out zeroed, and at most its size is
	// copied.
	memcpy(f, text.data(), text.size() < sizeof(f) ? text.size() : sizeof(f));
	return send_bytes(fd, f, sizeof(f));
}

bool recv_ack(int fd)
{
	char ack[ACK_SIZE];
	size_t got = 0;

	while (got < sizeof(ack)) {
		// The bytes may come in pieces. No more than the missing ones are asked for, so whatever
		// follows the acknowledgement stays in the socket. A receive timeout shows as an error and
		// gives false.
		ssize_t n = read(fd, ack + got, sizeof(ack) - got);

		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		got += (size_t)n;
	}
	return memcmp(ack, ACK_TEXT, ACK_SIZE) == 0;
}

namespace {

std::string recv_some(int fd, size_t n, int timeout_ms, bool *ended)
{
	long long end = now_ms() + timeout_ms;
	std::string got;
	char buf[4096];

	while (got.size() < n) {
		// The deadline covers the whole call: each round gets only the time that is left, so a
		// peer that trickles bytes cannot stretch it.
		long long left = end - now_ms();
		struct pollfd p = { fd, POLLIN, 0 };

		if (left <= 0 || poll(&p, 1, (int)left) != 1)
			break;
		// Never asks for more than is still missing, so bytes beyond n remain for the next read.
		size_t want = n - got.size();
		ssize_t r = read(fd, buf, want < sizeof(buf) ? want : sizeof(buf));
		if (r < 0 && errno == EINTR)
			continue;
		// An error such as a reset counts as the end of the stream, like a read of 0. What came
		// before it is still returned.
		if (r <= 0) {
			if (ended)
				*ended = true;
			break;
		}
		got.append(buf, (size_t)r);
	}
	return got;
}

}

std::string recv_n(int fd, size_t n, int timeout_ms)
{
	return recv_some(fd, n, timeout_ms, NULL);
}

std::string recv_to_eof(int fd, int timeout_ms, bool *ended)
{
	if (ended)
		*ended = false;
	// The largest size_t is never reached, so only the end of the stream or the deadline stops the
	// reading.
	return recv_some(fd, (size_t)-1, timeout_ms, ended);
}

std::string read_file(const std::string &path)
{
	// A file that cannot be opened reads as empty, so the polling helpers may be called before it
	// exists.
	std::ifstream f(path, std::ios::binary);
	std::ostringstream all;

	all << f.rdbuf();
	return all.str();
}

std::string temp_file(void)
{
	const char *dir = getenv("TMPDIR");
	std::string path = std::string(dir && *dir ? dir : "/tmp") +
			   "/chat-test-XXXXXX";
	// mkstemp writes the chosen name over the X's, so it needs a writable buffer with a
	// terminator.
	std::vector<char> name(path.begin(), path.end());

	name.push_back('\0');
	int fd = mkstemp(name.data());
	if (fd < 0)
		return "";
	close(fd);
	return name.data();
}

std::string wait_file(const std::string &path, const std::string &want,
		      int timeout_ms)
{
	long long end = now_ms() + timeout_ms;
	std::string got = read_file(path);

	// The match is exact: a file that has grown past want is polled until the deadline and
	// returned as it is.
	while (got != want && now_ms() < end) {
		sleep_ms(2);
		got = read_file(path);
	}
	return got;
}

std::string wait_file_has(const std::string &path, const std::string &part,
			  int timeout_ms)
{
	long long end = now_ms() + timeout_ms;
	std::string got = read_file(path);

	while (got.find(part) == std::string::npos && now_ms() < end) {
		sleep_ms(2);
		got = read_file(path);
	}
	return got;
}

void remove_server_files(const server_run *s)
{
	unlink(s->log.c_str());
	unlink(s->err.c_str());
}

bool start_server(server_run *s, const std::string &prefix,
		  const std::vector<std::string> &extra, bool leak_checks)
{
	server_start how;

	how.prefix = prefix;
	how.after = extra;
	how.leak_checks = leak_checks;
	return start_server_as(s, how);
}

bool start_server_as(server_run *s, const server_start &how)
{
	// The parts are joined by a colon, as in "detect_leaks=0:a=1" for an extra "a=1". If the
	// result is empty, spawn() gets NULL and leaves the environment alone.
	std::string asan = how.leak_checks ? "" : "detect_leaks=0";

	if (how.asan_extra)
		asan += std::string(":") + how.asan_extra;
	for (int attempt = 0; attempt < 20; attempt++) {
		std::vector<std::string> args = how.before;
		// Each attempt gets the full wait_ms, not a share of it.
		long long end = now_ms() + how.wait_ms;

		s->port = how.port ? how.port : free_port();
		s->log = temp_file();
		s->err = temp_file();
		args.push_back(how.prefix + std::to_string(s->port));
		args.insert(args.end(), how.after.begin(), how.after.end());
		int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
		int log_fd = open(how.console ? how.console : s->log.c_str(),
				  O_WRONLY | O_APPEND | O_CLOEXEC);
		int err_fd = open(s->err.c_str(),
				  O_WRONLY | O_APPEND | O_CLOEXEC);
		s->pid = spawn(how.path.empty() ? SERVER_BIN : how.path, args,
			       null_fd, log_fd, err_fd,
			       asan.empty() ? NULL : asan.c_str(), how.env);
		close(null_fd);
		close(log_fd);
		close(err_fd);
		while (now_ms() < end) {
			// Asks about this very process, so a stranger that took the port first is not mistaken
			// for the server.
			if (is_listening(s->pid, s->port))
				return true;
			if (waitpid(s->pid, NULL, WNOHANG) == s->pid)
				break;
			sleep_ms(2);
		}
		if (wait_exit(s->pid, 1000) == -1) {
			kill(-s->pid, SIGKILL);
			wait_exit(s->pid, 1000);
		}
		/* In either form of the log (-j gives a JSON entry). */
		bool taken = read_file(s->log).find("Cannot bind socket.") !=
			     std::string::npos;
		remove_server_files(s);
		// Only a port chosen here and lost to another process is worth a new attempt. Other
		// failures, or a port the caller insists on, end it at once.
		if (!taken || how.port)
			return false;
	}
	return false;
}

bool start_client(client_run *c, const std::vector<std::string> &args)
{
	return start_client_as(c, args, {}, NULL);
}

bool start_client_as(client_run *c, const std::vector<std::string> &args,
		     const std::vector<std::string> &env,
		     const char *asan_extra)
{
	int in[2];
	int out[2];

	if (pipe2(in, O_CLOEXEC) < 0)
		return false;
	if (pipe2(out, O_CLOEXEC) < 0) {
		close(in[0]);
		close(in[1]);
		return false;
	}
	c->err = temp_file();
	int err_fd = open(c->err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	c->pid = spawn(CLIENT_BIN, args, in[0], out[1], err_fd, asan_extra,
		       env);
	// The client now has its own copies. Were out[1] kept open here, reading c->out would never
	// reach an end; with in[0] kept, a write to an ended client would not fail.
	close(in[0]);
	close(out[1]);
	close(err_fd);
	// These two ends are the caller's to close; closing c->in is how the client sees the end of
	// its input.
	c->in = in[1];
	c->out = out[0];
	c->seen.clear();
	return c->pid > 0;
}

bool expect_output(client_run *c, const std::string &want, int timeout_ms)
{
	long long end = now_ms() + timeout_ms;
	char buf[512];

	// Goes on only while seen is a shorter beginning of want. With want "ab\n", "a" reads on while
	// "ax" stops at once, without waiting for the timeout. seen carries over between calls, so
	// want must be the whole output since the start, not just the newest part.
	while (c->seen.size() < want.size() &&
	       want.compare(0, c->seen.size(), c->seen) == 0) {
		long long left = end - now_ms();
		struct pollfd p = { c->out, POLLIN, 0 };

		if (left <= 0 || poll(&p, 1, (int)left) != 1)
			break;
		// May take in more than want needs; the surplus stays in seen and makes the comparison
		// fail.
		ssize_t n = read(c->out, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		c->seen.append(buf, (size_t)n);
	}
	return c->seen == want;
}

void drain_output(client_run *c, int timeout_ms)
{
	c->seen += recv_to_eof(c->out, timeout_ms);
}

/* A client that has ended must not take the test down with it when the
 * test writes to its standard input. Spawned programs get SIGPIPE back. */
__attribute__((constructor)) static void ignore_sigpipe(void)
{
	// As a constructor this runs before main, so it holds for every test without a call.
	signal(SIGPIPE, SIG_IGN);
}
