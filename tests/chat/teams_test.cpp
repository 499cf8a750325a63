/*
 * The server for a real team: limits that fit a team behind one address,
 * start-ups dropped as sshd drops them, keepalive for peers that vanish,
 * timeouts whatever the launcher's signal mask, and a user who comes back
 * at once.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "daemon_fixture.h"
#include "harness.h"

namespace {

/* The server as an operator runs it, for a team. */
struct TeamTest : DaemonTest {
};

/* The login timeout and the idle timeout fire although the launcher
 * blocked every signal it could: the sessions' alarms are let in. */
TEST_F(TeamTest, TimeoutsWhateverTheMask)
{
	sigset_t all;
	sigset_t old;

	sigfillset(&all);
	sigprocmask(SIG_SETMASK, &all, &old);
	bool up = start({ "-j", "-t", "1", "--idle-timeout=1" });
	sigprocmask(SIG_SETMASK, &old, NULL);
	ASSERT_TRUE(up);
	int silent = join();
	int quiet = user("quiet");
	ASSERT_GE(silent, 0);
	ASSERT_GE(quiet, 0);
	EXPECT_TRUE(turned_away(silent));
	EXPECT_TRUE(turned_away(quiet));
	std::string idle = "\"name\":\"quiet\",\"reason\":\"idle\"}\n";
	EXPECT_NE(wait_file_has(srv.log, idle, WAIT).find(idle),
		  std::string::npos);
	EXPECT_TRUE(exited_with(stop(), 0));
}

/* --max-startups=START:RATE:FULL with a rate of 0: START silent
 * connections and more are served up to FULL, where every new one is
 * refused; one that logs in makes room. */
TEST_F(TeamTest, MaxStartupsServesUpToFull)
{
	ASSERT_TRUE(start({ "--max-startups=2:0:3" }));
	std::vector<int> silent;
	for (int i = 0; i < 3; i++) {
		silent.push_back(join());
		ASSERT_GE(silent.back(), 0);
		ASSERT_TRUE(sessions_are(silent.size()));
	}
	int over = join();
	ASSERT_GE(over, 0);
	EXPECT_TRUE(turned_away(over));
	ASSERT_TRUE(send_frame(silent[0], "first\n"));
	ASSERT_NE(wait_file_has(srv.log, "***first connected.\n", WAIT)
			  .find("***first connected.\n"),
		  std::string::npos);
	int next = join();
	ASSERT_GE(next, 0);
	EXPECT_TRUE(sessions_are(4));
	EXPECT_TRUE(exited_with(stop(), 0));
	EXPECT_NE(read_file(srv.log).find("Refused 127.0.0.1 port " +
					  std::to_string(local_port(over)) +
					  ": max-startups 2.\n"),
		  std::string::npos);
}

/* Past START, about RATE per cent of new connections are refused: of a
 * hundred at 50 per cent, neither all nor none, and every one is either
 * served or counted in the log. */
TEST_F(TeamTest, MaxStartupsDropsAtRandomPastStart)
{
	const int tries = 100;

	ASSERT_TRUE(start({ "--max-startups=1:50:1000" }));
	ASSERT_GE(join(), 0);
	ASSERT_TRUE(sessions_are(1));
	for (int i = 0; i < tries; i++)
		ASSERT_GE(join(), 0);
	/* A refused connection is closed at once; give the last ones time
	 * to be seen, then count the sessions left. */
	long long end = now_ms() + WAIT;
	size_t served = 0;
	while (now_ms() < end) {
		size_t now = children_of(srv.pid).size();
		if (now == served && now > 1)
			break;
		served = now;
		usleep(200 * 1000);
	}
	EXPECT_TRUE(exited_with(stop(), 0));
	int refused = refusals_in(read_file(srv.log));
	EXPECT_EQ((int)served - 1 + refused, tries);
	EXPECT_GE(refused, 30);
	EXPECT_LE(refused, 75);
}

/* A team behind one NAT address: --exempt-from spares its network from
 * --max-per-address, and only it. */
TEST_F(TeamTest, ExemptFromSparesANetwork)
{
	ASSERT_TRUE(start({ "--max-per-address=1", "--exempt-from=127.0.0.10",
			    "--exempt-from=127.0.1.0/24" }));
	for (int i = 0; i < 3; i++) {
		EXPECT_GE(user("team" + std::to_string(i), "127.0.0.10"), 0) << i;
		EXPECT_GE(user("lab" + std::to_string(i), "127.0.1.7"), 0) << i;
	}
	ASSERT_GE(user("lone"), 0);
	int over = join();
	ASSERT_GE(over, 0);
	EXPECT_TRUE(turned_away(over));
	ASSERT_GE(user("other", "127.0.2.7"), 0);
	int other = join("127.0.2.7");
	ASSERT_GE(other, 0);
	EXPECT_TRUE(turned_away(other));
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	EXPECT_EQ(count(log, "Refused"), 2) << log;
	EXPECT_EQ(count(log, "Refused 127.0.0.1 port "), 1) << log;
	EXPECT_EQ(count(log, "Refused 127.0.2.7 port "), 1) << log;
}

/* A user who logs in with the real client, leaves with /exit and comes
 * back at once, a hundred times, under --max-per-address=1: the session
 * that has ended is never counted against the next. */
TEST_F(TeamTest, BackInAtOnce)
{
	const int rounds = 100;

	ASSERT_TRUE(start({ "--max-per-address=1" }));
	for (int i = 0; i < rounds; i++) {
		client_run c = {};

		ASSERT_TRUE(start_client(&c, { "-l", "127.0.0.1",
					       std::to_string(srv.port) }));
		ASSERT_EQ(write(c.in, "bob\n/exit\n", 10), 10);
		close(c.in);
		EXPECT_TRUE(exited_with(wait_exit(c.pid, WAIT), 0)) << i;
		drain_output(&c, WAIT);
		close(c.out);
		unlink(c.err.c_str());
	}
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	EXPECT_EQ(count(log, "Refused"), 0) << log;
	EXPECT_EQ(count(log, "***bob connected.\n"), rounds);
}

/* The "time" of each JSON entry in log that holds part, with it. */
std::vector<std::pair<std::string, std::string>> entries_with(const std::string &log,
							     const std::string &part)
{
	std::vector<std::pair<std::string, std::string>> found;
	size_t start = 0;

	while (start < log.size()) {
		size_t end = log.find('\n', start);
		if (end == std::string::npos)
			end = log.size();
		std::string line = log.substr(start, end - start);
		size_t t = line.find("\"time\":\"");
		if (line.find(part) != std::string::npos && t != std::string::npos)
			found.push_back({ line.substr(t + 8, 24), line });
		start = end + 1;
	}
	return found;
}

/*
 * Behind a balancer, the sessions refuse the client over its limit and
 * the listener refuses a peer that is no balancer: one rate limit for
 * all of them, at most ten entries in any second of the clock; every
 * refusal counted exactly once; a second's count told while the server
 * runs, within about a second of that second, and stamped with it.
 */
TEST_F(TeamTest, OneRateLimitAcrossProcesses)
{
	const std::string header = "PROXY TCP4 192.0.2.7 10.0.0.1 51012 8080\r\n";
	const int by_sessions = 120;
	const int by_listener = 40;

	ASSERT_TRUE(start({ "-j", "--proxy-protocol", "--max-per-address=1",
			    "--proxy-from=127.0.0.1" }));
	int alice = join();
	ASSERT_GE(alice, 0);
	ASSERT_TRUE(send_all(alice, header + frame("alice\n") + frame("hi\n")));
	ASSERT_EQ(recv_n(alice, 3, WAIT), "ACK");
	for (int i = 0; i < by_sessions + by_listener; i++) {
		bool balancer = i % 4 != 3;
		int fd = connect_from(balancer ? "127.0.0.1" : "127.0.0.2", srv.port);

		ASSERT_GE(fd, 0);
		if (balancer) {
			ASSERT_TRUE(send_all(fd, header + frame("again\n")));
		}
		EXPECT_TRUE(turned_away(fd)) << i;
		close(fd);
	}
	long long last = now_ms();
	std::string log;
	while (refusals_in(log = read_file(srv.log)) < by_sessions + by_listener &&
	       now_ms() < last + 2500)
		usleep(20 * 1000);
	EXPECT_EQ(refusals_in(log), by_sessions + by_listener) << log;
	int each = 0;
	refusals_in(log, &each);
	EXPECT_GE(each, 10);
	std::map<std::string, int> per_second;
	for (const auto &e : entries_with(log, "\"kind\":\"refused\"")) {
		if (e.second.find(",\"more\":") != std::string::npos) {
			EXPECT_EQ(e.first.substr(19), ".000Z") << e.second;
		} else {
			per_second[e.first.substr(0, 19)]++;
		}
	}
	for (const auto &s : per_second)
		EXPECT_LE(s.second, 10) << s.first;
	EXPECT_TRUE(exited_with(stop(), 0));
	EXPECT_EQ(refusals_in(read_file(srv.log)), by_sessions + by_listener);
}

/* The service units' command lines, limits, start-ups, keepalive and
 * all, are taken by the server: it serves a user with them. */
TEST_F(TeamTest, UnitsCommandLinesServe)
{
	for (const char *unit : { "chatkit-server.service.in",
				  "chatkit-server-standalone.service.in" }) {
		std::string text = read_file(std::string(UNITS_DIR) + "/" + unit);
		size_t at = text.find("\nExecStart=@SERVER@ ");
		ASSERT_NE(at, std::string::npos) << unit;
		std::istringstream words(text.substr(at + 20, text.find('\n', at + 1) - at - 20));
		std::vector<std::string> options;
		std::string w;
		while (words >> w)
			if (w.compare(0, 2, "--") == 0)
				options.push_back(w);
		EXPECT_NE(std::find(options.begin(), options.end(), "--keepalive=300"),
			  options.end()) << unit;
		EXPECT_NE(std::find(options.begin(), options.end(), "--max-startups=10:30:100"),
			  options.end()) << unit;
		ASSERT_TRUE(start(options)) << unit;
		EXPECT_GE(user("unit"), 0) << unit;
		EXPECT_TRUE(exited_with(stop(), 0)) << unit;
		remove_server_files(&srv);
		srv.err.clear();
	}
}

/* Values the new options refuse: each is a usage error (status 1) and
 * nothing listens. */
TEST(TeamOptions, BadValuesAreRefused)
{
	const char *bad[] = {
		"--max-startups=0:50:10", "--max-startups=5:101:10",
		"--max-startups=10:50:5", "--max-startups=1:2",
		"--max-startups=1:2:3:4", "--max-startups=1::3",
		"--max-startups=1:2:", "--max-startups=a:2:3",
		"--keepalive=32768", "--keepalive=-1", "--keepalive=",
		"--exempt-from=10.0.0.0/33", "--exempt-from=host",
	};

	for (const char *option : bad) {
		int port = free_port();
		int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
		pid_t pid = spawn(SERVER_BIN, { option, std::to_string(port) },
				  null_fd, null_fd, null_fd, "detect_leaks=0");

		close(null_fd);
		EXPECT_TRUE(exited_with(wait_exit(pid, WAIT), 1)) << option;
		end_all();
	}
}

/* Brings up the loopback interface of the network namespace this process
 * is in; whether it could. */
bool loopback_up(void)
{
	struct ifreq ifr = {};
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	bool up;

	memcpy(ifr.ifr_name, "lo", 3);
	up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
	ifr.ifr_flags |= IFF_UP;
	up = up && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
	if (fd >= 0)
		close(fd);
	return up;
}

/*
 * In a network namespace of its own (where this unprivileged process may
 * put a socket in repair mode, whose close sends nothing): a user logs in
 * and vanishes without a FIN. The server's first keepalive probe then
 * finds nobody, and the session leaves. What is wrong, or "skip: why",
 * or "" when all went as it should.
 */
std::string vanished_peer(void)
{
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) < 0)
		return std::string("skip: no network namespace: ") + strerror(errno);
	if (!loopback_up())
		return "skip: cannot bring up the namespace's loopback";
	server_run srv = { -1, 0, "", "" };
	server_start how;
	how.before = { "-j", "--keepalive=1" };
	how.leak_checks = false;
	if (!start_server_as(&srv, how))
		return "the server did not start";
	int fd = connect_to(srv.port);
	int on = 1;
	std::string why;
	if (fd < 0 || !send_frame(fd, "ghost\n") || !send_frame(fd, "hi\n") ||
	    recv_n(fd, 3, WAIT) != "ACK")
		why = "ghost not served";
	else if (setsockopt(fd, IPPROTO_TCP, TCP_REPAIR, &on, sizeof(on)) < 0)
		why = std::string("skip: no repair mode: ") + strerror(errno);
	long long vanished = now_ms();
	if (fd >= 0)
		close(fd);
	const std::string gone = "\"name\":\"ghost\",\"reason\":\"peer\"}\n";
	if (why.empty() &&
	    wait_file_has(srv.log, gone, 2 * 1000 + 4000).find(gone) == std::string::npos)
		why = "the session of a vanished peer stays: " + read_file(srv.log);
	else if (why.empty() && now_ms() - vanished < 900)
		why = "closed before the idle time";
	end_all();
	remove_server_files(&srv);
	return why;
}

/* --keepalive=1: a peer that vanished without a word is closed within
 * about twice the idle time (some seconds more are allowed for a loaded
 * machine; without keepalive the session would stay for ever). */
TEST(Keepalive, VanishedPeerIsClosed)
{
	int p[2];

	ASSERT_EQ(pipe(p), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(p[0]);
		std::string why = vanished_peer();
		ssize_t n = write(p[1], why.data(), why.size());
		_exit(n == (ssize_t)why.size() ? 0 : 1);
	}
	close(p[1]);
	std::string why = recv_to_eof(p[0], 20 * 1000);
	close(p[0]);
	if (wait_exit(child, WAIT) == -1) {
		kill(child, SIGKILL);
		wait_exit(child, WAIT);
	}
	if (why.compare(0, 6, "skip: ") == 0)
		GTEST_SKIP() << why.substr(6);
	EXPECT_EQ(why, "");
}

}
