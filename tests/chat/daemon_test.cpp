/*
 * The server as an operator runs it: limits, refusals, peers, socket
 * activation as a supervisor hands it over, stops, and a log that goes
 * away or is rotated.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "daemon_fixture.h"
#include "harness.h"

namespace {

/* One session more than --max-sessions is turned away and logged with its
 * peer; once a session has left, the next is served. */
TEST_F(DaemonTest, MaxSessionsAtItsEdge)
{
	ASSERT_TRUE(start({ "--max-sessions=2" }));
	int a = user("a");
	ASSERT_GE(a, 0);
	ASSERT_GE(user("b"), 0);
	int c = join();
	ASSERT_GE(c, 0);
	EXPECT_TRUE(turned_away(c));
	std::string refused = "Refused 127.0.0.1 port " +
			      std::to_string(local_port(c)) +
			      ": max-sessions 2.\n";
	EXPECT_NE(wait_file_has(srv.log, refused, WAIT).find(refused),
		  std::string::npos);
	ASSERT_TRUE(send_frame(a, "/exit\n"));
	ASSERT_TRUE(sessions_are(1));
	EXPECT_GE(user("d"), 0);
	EXPECT_TRUE(exited_with(stop(), 0));
	EXPECT_EQ(count(read_file(srv.log), "Refused"), 1);
}

/* --max-per-address counts the sessions of one address, logged in or
 * not; another loopback address is another host. The JSON entry names
 * the peer and the limit. */
TEST_F(DaemonTest, MaxPerAddressAtItsEdge)
{
	ASSERT_TRUE(start({ "-j", "--max-per-address=2" }));
	ASSERT_GE(user("a"), 0);
	ASSERT_GE(join(), 0);
	ASSERT_TRUE(sessions_are(2));
	int over = join();
	ASSERT_GE(over, 0);
	EXPECT_TRUE(turned_away(over));
	std::string refused = "\"kind\":\"refused\",\"pid\":" +
			      std::to_string(srv.pid) +
			      ",\"peer\":\"127.0.0.1\",\"port\":" +
			      std::to_string(local_port(over)) +
			      ",\"limit\":\"max-per-address\",\"max\":2}\n";
	EXPECT_NE(wait_file_has(srv.log, refused, WAIT).find(refused),
		  std::string::npos);
	EXPECT_GE(user("b", "127.0.0.10"), 0);
	EXPECT_GE(user("c", "127.0.0.10"), 0);
	EXPECT_GE(user("e", "127.0.0.11"), 0);
	int over10 = join("127.0.0.10");
	EXPECT_TRUE(turned_away(over10));
	EXPECT_TRUE(exited_with(stop(), 0));
	EXPECT_EQ(count(read_file(srv.log), "\"kind\":\"refused\""), 2);
}

/* --max-startups counts connections that have not logged in: a second
 * silent one is turned away, and once the first has logged in there is
 * room again. */
TEST_F(DaemonTest, MaxStartupsAtItsEdge)
{
	ASSERT_TRUE(start({ "--max-startups=1" }));
	int first = join();
	ASSERT_GE(first, 0);
	ASSERT_TRUE(sessions_are(1));
	int second = join();
	ASSERT_GE(second, 0);
	EXPECT_TRUE(turned_away(second));
	ASSERT_TRUE(send_frame(first, "first\n"));
	ASSERT_NE(wait_file_has(srv.log, "***first connected.\n", WAIT)
			  .find("***first connected.\n"),
		  std::string::npos);
	EXPECT_GE(user("third"), 0);
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	EXPECT_NE(log.find("Refused 127.0.0.1 port " +
			   std::to_string(local_port(second)) +
			   ": max-startups 1.\n"),
		  std::string::npos)
		<< log;
}

/* A logged-in session that sends nothing for --idle-timeout is closed and
 * its departure logged; one that keeps talking stays. */
TEST_F(DaemonTest, IdleTimeout)
{
	ASSERT_TRUE(start({ "-j", "--idle-timeout=1" }));
	int quiet = user("quiet");
	int busy = user("busy");
	ASSERT_GE(quiet, 0);
	ASSERT_GE(busy, 0);
	long long end = now_ms() + 1600;
	while (now_ms() < end) {
		ASSERT_TRUE(send_frame(busy, "still here\n"));
		ASSERT_EQ(recv_n(busy, 3, WAIT), "ACK");
		usleep(200 * 1000);
	}
	EXPECT_TRUE(turned_away(quiet));
	std::string idle = "\"name\":\"quiet\",\"reason\":\"idle\"}\n";
	EXPECT_NE(wait_file_has(srv.log, idle, WAIT).find(idle),
		  std::string::npos);
	ASSERT_TRUE(send_frame(busy, "/exit\n"));
	EXPECT_TRUE(turned_away(busy));
	EXPECT_TRUE(exited_with(stop(), 0));
	EXPECT_EQ(count(read_file(srv.log), "\"reason\":\"idle\""), 1);
}

/* A flood of refused connections writes at most ten entries a second and
 * a count of the rest: every refusal is counted once. */
TEST_F(DaemonTest, RefusalsAreRateLimited)
{
	const int flood = 40;

	ASSERT_TRUE(start({ "--max-sessions=1" }));
	ASSERT_GE(user("a"), 0);
	/* The limit holds for each second of the wall clock. */
	long long began = time(NULL);
	for (int i = 0; i < flood; i++) {
		int fd = connect_to(srv.port);

		ASSERT_GE(fd, 0);
		EXPECT_TRUE(turned_away(fd));
		close(fd);
	}
	long long seconds = time(NULL) - began + 1;
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	int each = count(log, "Refused 127.0.0.1 port ");
	int more = 0;
	std::istringstream lines(log);
	std::string line;
	while (std::getline(lines, line)) {
		const std::string tail = " more connections.";

		if (line.size() > tail.size() &&
		    line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
			more += atoi(line.c_str() + 8);
	}
	EXPECT_LE(each, 10 * seconds) << log;
	EXPECT_EQ(each + more, flood) << log;
	EXPECT_EQ(log.substr(log.size() - 16), "Exiting Server.\n");
}

/* Peers from loopback addresses other than 127.0.0.1 are logged as they
 * are; C1 controls in a name and a text come out as escapes, never as
 * their raw bytes. */
TEST_F(DaemonTest, PeersAndC1ControlsInJson)
{
	ASSERT_TRUE(start({ "-j" }));
	for (const char *source : { "127.0.0.10", "127.10.100.200" }) {
		int fd = join(source);

		ASSERT_GE(fd, 0) << source;
		ASSERT_TRUE(send_frame(fd, std::string("c1\xc2\x85\n")) &&
			    send_frame(fd, "t\xc2\x80\xc2\x9b\xc2\x9f\n"));
		ASSERT_EQ(recv_n(fd, 3, WAIT), "ACK");
		std::string where = "\"peer\":\"" + std::string(source) +
				    "\",\"port\":" +
				    std::to_string(local_port(fd)) + ",";
		EXPECT_NE(wait_file_has(srv.log, where, WAIT).find(where),
			  std::string::npos)
			<< source;
	}
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	EXPECT_EQ(count(log, "\"name\":\"c1\\u0085\""), 6) << log;
	EXPECT_EQ(count(log, "\"text\":\"t\\u0080\\u009b\\u009f\\n\""), 2)
		<< log;
	for (unsigned char c = 0x80; c <= 0x9f; c++)
		EXPECT_EQ(log.find(std::string("\xc2") + (char)c),
			  std::string::npos)
			<< (int)c;
}

/* A stop while users are logged in and one is sending: each session
 * leaves a departure entry with its reason, and the listener's line is
 * the last of the log. */
TEST_F(DaemonTest, StopLeavesDeparturesThenTheLastLine)
{
	ASSERT_TRUE(start({ "-j" }));
	ASSERT_GE(user("a"), 0);
	ASSERT_GE(user("b"), 0);
	int busy = user("busy");
	ASSERT_GE(busy, 0);
	std::string burst;
	for (int i = 0; i < 200; i++)
		burst += frame("m" + std::to_string(i) + "\n");
	ASSERT_TRUE(send_all(busy, burst));
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_TRUE(wait_group_gone(srv.pid, WAIT));
	std::string log = read_file(srv.log);
	for (const char *name : { "a", "b", "busy" })
		EXPECT_NE(log.find("\"name\":\"" + std::string(name) +
				   "\",\"reason\":\"stopped\"}\n"),
			  std::string::npos)
			<< name;
	const std::string last = "\"text\":\"Exiting Server.\"}\n";
	EXPECT_EQ(count(log, "Exiting Server."), 1);
	ASSERT_GE(log.size(), last.size());
	EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}

/* A SIGHUP ignored when the server started (nohup) stays ignored. */
TEST_F(DaemonTest, IgnoredHangupStaysIgnored)
{
	server_start how;

	how.path = "/bin/sh";
	how.before = { "-c", "trap '' HUP; exec \"$0\" \"$@\"", SERVER_BIN };
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	kill(srv.pid, SIGHUP);
	ASSERT_GE(user("a"), 0);
	EXPECT_EQ(waitpid(srv.pid, NULL, WNOHANG), 0);
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
}

/* The log's reader goes away: the server stops with status 1 (never by
 * SIGPIPE), its sessions with it, and it no longer listens. */
TEST_F(DaemonTest, DeadLogPipeStopsTheServer)
{
	int p[2];

	ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
	std::string console = "/proc/self/fd/" + std::to_string(p[1]);
	server_start how;

	how.before = { "-j" };
	how.console = console.c_str();
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	close(p[1]);
	int a = join();
	ASSERT_GE(a, 0);
	ASSERT_TRUE(send_frame(a, "a\n"));
	std::string got;
	char buf[4096];
	long long end = now_ms() + WAIT;
	while (got.find("\"kind\":\"login\"") == std::string::npos &&
	       now_ms() < end) {
		ssize_t n = read(p[0], buf, sizeof(buf));

		if (n <= 0)
			break;
		got.append(buf, (size_t)n);
	}
	ASSERT_NE(got.find("\"kind\":\"login\""), std::string::npos) << got;
	close(p[0]);
	int status = wait_exit(srv.pid, WAIT);
	EXPECT_TRUE(exited_with(status, 1))
		<< (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
	EXPECT_TRUE(turned_away(a));
	EXPECT_TRUE(wait_group_gone(srv.pid, WAIT));
	EXPECT_FALSE(is_listening(srv.pid, srv.port));
}

/* A log file opened without append mode by the shell ("server P > f") is
 * still written at its end: a copytruncate rotation leaves no hole. */
TEST_F(DaemonTest, TruncatedLogHasNoHole)
{
	srv.log = temp_file();
	srv.err = temp_file();
	srv.port = free_port();
	int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int log = open(srv.log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
	int err = open(srv.err.c_str(), O_WRONLY | O_CLOEXEC);
	srv.pid = spawn(SERVER_BIN, { std::to_string(srv.port) }, in, log, err,
			"detect_leaks=0");
	close(in);
	close(log);
	close(err);
	long long end = now_ms() + WAIT;
	while (!is_listening(srv.pid, srv.port) && now_ms() < end)
		usleep(2000);
	int a = user("a");
	ASSERT_GE(a, 0);
	ASSERT_EQ(wait_file(srv.log, "***a connected.\na: hi\n", WAIT),
		  "***a connected.\na: hi\n");
	ASSERT_EQ(truncate(srv.log.c_str(), 0), 0);
	ASSERT_TRUE(send_frame(a, "after\n"));
	ASSERT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_EQ(read_file(srv.log), "a: after\n");
}

/* A fork that fails is logged with the peer it was for. */
TEST_F(DaemonTest, FailedForkNamesThePeer)
{
	server_start how;

	how.before = { "-j" };
	how.env = { "LD_PRELOAD=" FAIL_FORK_LIB, "FAIL_FORKS=1" };
	how.asan_extra = "verify_asan_link_order=0";
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int fd = join();
	ASSERT_GE(fd, 0);
	EXPECT_TRUE(turned_away(fd));
	std::string entry = "\"text\":\"Error forking.\",\"peer\":\"127.0.0.1\","
			    "\"port\":" + std::to_string(local_port(fd)) + "}\n";
	EXPECT_NE(wait_file_has(srv.log, entry, WAIT).find(entry),
		  std::string::npos);
	EXPECT_GE(user("a"), 0);
}

/* The real client against a server whose log cannot be written: its line
 * is never acknowledged, and the client fails, saying so. */
TEST_F(DaemonTest, ClientFailsWhenItsLineIsNotLogged)
{
	server_start how;
	client_run cl = {};

	how.console = "/dev/full";
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	ASSERT_TRUE(start_client(&cl, { "-l", "127.0.0.1",
					std::to_string(srv.port) }));
	ASSERT_EQ(write(cl.in, "bob\nhi\n", 7), 7);
	close(cl.in);
	int status = wait_exit(cl.pid, WAIT);
	drain_output(&cl, WAIT);
	close(cl.out);
	EXPECT_TRUE(exited_with(status, 1));
	EXPECT_EQ(cl.seen, "Username: \nbob: ");
	EXPECT_EQ(read_file(cl.err), "No ack from server.\n");
	unlink(cl.err.c_str());
}

/* With NOTIFY_SOCKET, the server tells the supervisor when it listens and
 * when it stops. */
TEST_F(DaemonTest, NotifiesTheSupervisor)
{
	std::string path = temp_file();
	struct sockaddr_un addr = {};
	struct timeval tv = { WAIT / 1000, 0 };
	char buf[64];

	unlink(path.c_str());
	int sup = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(sup, 0);
	addr.sun_family = AF_UNIX;
	ASSERT_LT(path.size(), sizeof(addr.sun_path));
	memcpy(addr.sun_path, path.c_str(), path.size());
	ASSERT_EQ(bind(sup, (struct sockaddr *)&addr, sizeof(addr)), 0);
	setsockopt(sup, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	server_start how;

	how.env = { "NOTIFY_SOCKET=" + path };
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	ssize_t n = recv(sup, buf, sizeof(buf), 0);
	EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "READY=1");
	EXPECT_GE(user("a"), 0);
	kill(srv.pid, SIGTERM);
	n = recv(sup, buf, sizeof(buf), 0);
	EXPECT_EQ(std::string(buf, n > 0 ? (size_t)n : 0), "STOPPING=1");
	EXPECT_TRUE(exited_with(wait_exit(srv.pid, WAIT), 0));
	close(sup);
	unlink(path.c_str());
}

/* Starts the server with sock (when not negative) handed over on
 * descriptor 3, LISTEN_PID its own id followed by pid_tail and LISTEN_FDS
 * fds, and args; its console goes to log. */
pid_t start_activated(int sock, const std::string &pid_tail,
		      const std::string &fds,
		      const std::vector<std::string> &args,
		      const std::string &log)
{
	pid_t pid = fork();

	if (pid != 0)
		return pid;
	setpgid(0, 0);
	int in = open("/dev/null", O_RDONLY);
	int out = open(log.c_str(), O_WRONLY | O_TRUNC);
	dup2(in, 0);
	dup2(out, 1);
	/* dup2 onto itself would keep close-on-exec. */
	if (sock == 3)
		fcntl(3, F_SETFD, 0);
	else
		dup2(sock >= 0 ? sock : in, 3);
	std::string me = std::to_string(getpid()) + pid_tail;
	setenv("LISTEN_PID", me.c_str(), 1);
	setenv("LISTEN_FDS", fds.c_str(), 1);
	setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
	std::vector<char *> argv = { (char *)SERVER_BIN };
	for (const std::string &a : args)
		argv.push_back((char *)a.c_str());
	argv.push_back(NULL);
	execv(SERVER_BIN, argv.data());
	_exit(127);
}

/* A loopback TCP socket at a port of the system's choice (in *port),
 * listening or only bound, blocking or not. */
int handed_socket(bool listening, bool nonblocking, int *port)
{
	struct sockaddr_in addr = {};
	socklen_t len = sizeof(addr);
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC |
					 (nonblocking ? SOCK_NONBLOCK : 0),
			0);

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || bind(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0 ||
	    (listening && listen(fd, 16) < 0))
		return -1;
	getsockname(fd, (struct sockaddr *)&addr, &len);
	*port = ntohs(addr.sin_port);
	return fd;
}

/*
 * The variables of socket activation as a supervisor sets them, read
 * exactly: 0 sockets is none (the port is served), more than one is
 * refused with a message that says so (12 is not 1), trailing bytes in
 * LISTEN_PID or LISTEN_FDS make them no one's, a socket that is bound but
 * does not listen cannot be served, and a non-blocking one is served.
 */
TEST(SocketActivationVariables, ReadExactly)
{
	const std::string usage = "Invalid Input: ./server [port]\n";
	const std::string many = "Cannot serve more than one handed socket.\n";
	const struct {
		const char *title;
		std::string pid_tail;
		std::string fds;
		bool listening;
		bool nonblocking;
		bool port_argument;
		const char *out;	/* NULL: it serves */
	} cases[] = {
		{ "none handed, a port", "", "0", true, false, true, NULL },
		{ "none handed, no port", "", "0", true, false, false,
		  usage.c_str() },
		{ "two", "", "2", true, false, false, many.c_str() },
		{ "twelve", "", "12", true, false, true, many.c_str() },
		{ "junk after the count", "", "1x", true, false, false,
		  usage.c_str() },
		{ "junk after the pid", "x", "1", true, false, false,
		  usage.c_str() },
		{ "space after the pid", " ", "1", true, false, false,
		  usage.c_str() },
		{ "bound, not listening", "", "1", false, false, false,
		  "Cannot listen on socket.\n" },
		{ "non-blocking", "", "1", true, true, false, NULL },
		{ "blocking", "", "1", true, false, false, NULL },
	};
	std::string log = temp_file();

	for (const auto &c : cases) {
		int handed_port = 0;
		int sock = handed_socket(c.listening, c.nonblocking, &handed_port);
		int own_port = free_port();
		std::vector<std::string> args;

		ASSERT_GE(sock, 0) << c.title;
		if (c.port_argument)
			args.push_back(std::to_string(own_port));
		pid_t pid = start_activated(sock, c.pid_tail, c.fds, args, log);
		close(sock);
		if (c.out) {
			int status = wait_exit(pid, WAIT);

			EXPECT_TRUE(exited_with(status, 1)) << c.title;
			EXPECT_EQ(read_file(log), c.out) << c.title;
			continue;
		}
		int port = c.fds == "0" ? own_port : handed_port;
		long long end = now_ms() + WAIT;
		while (!is_listening(pid, port) && now_ms() < end)
			usleep(2000);
		int fd = connect_to(port);
		EXPECT_GE(fd, 0) << c.title;
		EXPECT_TRUE(fd >= 0 && send_frame(fd, "guest\n") &&
			    send_frame(fd, "hi\n") && recv_n(fd, 3, WAIT) == "ACK")
			<< c.title;
		if (fd >= 0)
			close(fd);
		kill(pid, SIGTERM);
		int status = wait_exit(pid, WAIT);
		if (status == -1) {
			kill(-pid, SIGKILL);
			wait_exit(pid, WAIT);
		}
		EXPECT_TRUE(exited_with(status, 0)) << c.title;
		std::string got = read_file(log);
		EXPECT_EQ(got.substr(got.size() < 16 ? 0 : got.size() - 16),
			  "Exiting Server.\n")
			<< c.title;
	}
	unlink(log.c_str());
}

}
