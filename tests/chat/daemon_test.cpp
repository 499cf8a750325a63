/*
 * The server as an operator runs it: limits, refusals, peers, socket
 * activation as a supervisor hands it over, stops, and a log that goes
 * away or is rotated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stddef.h>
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

/* The refusals that log tells: *each the entries of single connections,
 * *more the sum of the counts of those left out, *counts how many such
 * counts it holds. */
void refusals_in(const std::string &log, int *each, int *more, int *counts)
{
	const std::string tail = " more connections.";
	std::istringstream lines(log);
	std::string line;

	*each = count(log, "Refused 127.0.0.1 port ");
	*more = 0;
	*counts = 0;
	while (std::getline(lines, line)) {
		if (line.size() > tail.size() &&
		    line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
			*more += atoi(line.c_str() + 8);
			++*counts;
		}
	}
}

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
	/* The limit holds for each second of the wall clock, read as the
	 * server reads it (time() may lag it by a tick). */
	struct timespec t;
	clock_gettime(CLOCK_REALTIME, &t);
	long long began = t.tv_sec;
	for (int i = 0; i < flood; i++) {
		int fd = connect_to(srv.port);

		ASSERT_GE(fd, 0);
		EXPECT_TRUE(turned_away(fd));
		close(fd);
	}
	clock_gettime(CLOCK_REALTIME, &t);
	long long seconds = t.tv_sec - began + 1;
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	int each, more, counts;
	refusals_in(log, &each, &more, &counts);
	EXPECT_LE(each, 10 * seconds) << log;
	EXPECT_EQ(each + more, flood) << log;
	EXPECT_EQ(log.substr(log.size() - 16), "Exiting Server.\n");
}

/* After a flood, quiet seconds, then single refusals: each of those is
 * logged as itself, and the count of the flood's left-out connections is
 * told before them and once, so every refusal is counted exactly once. */
TEST_F(DaemonTest, RefusalsAfterAQuietSecond)
{
	const int flood = 25;
	std::vector<std::string> singles;

	ASSERT_TRUE(start({ "--max-sessions=1" }));
	ASSERT_GE(user("a"), 0);
	long long began = now_ms();
	for (int i = 0; i < flood; i++) {
		int fd = connect_to(srv.port);

		ASSERT_GE(fd, 0);
		EXPECT_TRUE(turned_away(fd));
		close(fd);
	}
	bool within_a_second = now_ms() - began < 1000;
	for (int i = 0; i < 2; i++) {
		usleep(1500 * 1000);
		int fd = connect_to(srv.port);

		ASSERT_GE(fd, 0);
		EXPECT_TRUE(turned_away(fd));
		singles.push_back("Refused 127.0.0.1 port " +
				  std::to_string(local_port(fd)) +
				  ": max-sessions 1.\n");
		close(fd);
		EXPECT_NE(wait_file_has(srv.log, singles.back(), WAIT)
				  .find(singles.back()),
			  std::string::npos)
			<< i;
	}
	EXPECT_TRUE(exited_with(stop(), 0));
	std::string log = read_file(srv.log);
	int each, more, counts;
	refusals_in(log, &each, &more, &counts);
	EXPECT_EQ(each + more, flood + 2) << log;
	if (within_a_second) {
		EXPECT_GE(counts, 1) << log;
	}
	for (const std::string &single : singles)
		EXPECT_EQ(count(log, single), 1) << log;
	if (counts > 0) {
		EXPECT_LT(log.rfind(" more connections.\n"), log.find(singles[0]))
			<< log;
	}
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

/* A SIGHUP ignored when the server started (nohup) stays ignored: no
 * reload, no stop. */
TEST_F(DaemonTest, IgnoredHangupStaysIgnored)
{
	server_start how;

	how.path = "/bin/sh";
	how.before = { "-c", "trap '' HUP; exec \"$0\" \"$@\"", SERVER_BIN,
		       "-j" };
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int a = user("a");
	ASSERT_GE(a, 0);
	kill(srv.pid, SIGHUP);
	ASSERT_GE(user("b"), 0);
	ASSERT_TRUE(send_frame(a, "still\n"));
	ASSERT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_EQ(waitpid(srv.pid, NULL, WNOHANG), 0);
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_EQ(count(read_file(srv.log), "\"kind\":\"reload\""), 0);
}

/*
 * SIGHUP runs the program again in the same process: the port stays
 * open (users who connect meanwhile wait in its queue and are served),
 * the sessions go on being acknowledged and logged, and the new image
 * counts them against the limits, reaps them and ends them at the stop
 * as its own. Each reload is one entry; a second one works as the first.
 */
TEST_F(DaemonTest, ReloadKeepsTheSocketAndEverySession)
{
	ASSERT_TRUE(start({ "-j", "--max-sessions=4" }));
	int a = user("a");
	int b = user("b");
	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	std::set<std::string> before = open_fds(srv.pid);
	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	/* Not waiting for the reload: the queue holds the connection. */
	int c = user("c");
	ASSERT_GE(c, 0);
	std::string reloaded = "\"kind\":\"reload\",\"pid\":" +
			       std::to_string(srv.pid) +
			       ",\"text\":\"Server reloaded.\",\"sessions\":";
	ASSERT_NE(wait_file_has(srv.log, reloaded, WAIT).find(reloaded),
		  std::string::npos);
	for (int fd : { a, b, c }) {
		ASSERT_TRUE(send_frame(fd, "after\n"));
		EXPECT_EQ(recv_n(fd, 3, WAIT), "ACK");
	}
	ASSERT_GE(user("d"), 0);
	int over = join();
	EXPECT_TRUE(turned_away(over));
	EXPECT_NE(wait_file_has(srv.log, "\"limit\":\"max-sessions\",\"max\":4}",
				WAIT)
			  .find("\"limit\":\"max-sessions\",\"max\":4}"),
		  std::string::npos);
	ASSERT_TRUE(send_frame(a, "/exit\n"));
	EXPECT_TRUE(turned_away(a));
	EXPECT_TRUE(sessions_are(3));
	EXPECT_EQ(open_fds(srv.pid), before);

	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	long long end = now_ms() + WAIT;
	while (count(read_file(srv.log), reloaded) < 2 && now_ms() < end)
		usleep(2000);
	std::string twice = read_file(srv.log);
	ASSERT_EQ(count(twice, reloaded), 2);
	EXPECT_EQ(twice.compare(twice.rfind(reloaded) + reloaded.size(), 2, "3}"),
		  0);
	ASSERT_TRUE(send_frame(b, "again\n"));
	EXPECT_EQ(recv_n(b, 3, WAIT), "ACK");
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_TRUE(wait_group_gone(srv.pid, WAIT));
	std::string log = read_file(srv.log);
	for (const char *name : { "b", "c", "d" })
		EXPECT_NE(log.find("\"name\":\"" + std::string(name) +
				   "\",\"reason\":\"stopped\"}\n"),
			  std::string::npos)
			<< name;
	EXPECT_EQ(count(log, "\"text\":\"after\\n\""), 3) << log;
	const std::string last = "\"text\":\"Exiting Server.\"}\n";
	EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}

/* A connection that waits for a seat of --max-per-address when a reload
 * comes is settled by the old image, refused and logged as at the end of
 * its wait, never closed unheard by the exec. */
TEST_F(DaemonTest, ReloadSettlesAConnectionWaitingForASeat)
{
	ASSERT_TRUE(start({ "--max-per-address=1" }));
	ASSERT_GE(user("a"), 0);
	size_t fds = open_fds(srv.pid).size();
	int waiting = join();
	ASSERT_GE(waiting, 0);
	long long end = now_ms() + WAIT;
	while (open_fds(srv.pid).size() <= fds && now_ms() < end)
		usleep(1000);
	ASSERT_GT(open_fds(srv.pid).size(), fds) << "never accepted";
	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	EXPECT_TRUE(turned_away(waiting));
	std::string refused = "Refused 127.0.0.1 port " +
			      std::to_string(local_port(waiting)) +
			      ": max-per-address 1.\n";
	std::string log = wait_file_has(srv.log, "Server reloaded.\n", WAIT);
	EXPECT_NE(log.find(refused), std::string::npos) << log;
	EXPECT_LT(log.find(refused), log.find("Server reloaded.\n")) << log;
	EXPECT_TRUE(exited_with(stop(), 0));
}

/* A copy of the server in a directory of its own, which a test may
 * replace or remove; removed with it. */
struct program_copy {
	std::string dir;
	std::string path;

	program_copy()
	{
		char name[] = "/tmp/chat-program-XXXXXX";

		dir = mkdtemp(name) ? name : "";
		path = dir + "/server";
		std::string bytes = read_file(SERVER_BIN);
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);

		if (fd >= 0) {
			if (write(fd, bytes.data(), bytes.size()) !=
			    (ssize_t)bytes.size())
				path = "";
			close(fd);
		}
	}

	/* Puts text in place of the program, as an installer does: a new
	 * file renamed over the old one. */
	bool replace(const std::string &text)
	{
		std::string next = dir + "/next";
		int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);

		if (fd < 0)
			return false;
		bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
		close(fd);
		return ok && rename(next.c_str(), path.c_str()) == 0;
	}

	~program_copy()
	{
		unlink(path.c_str());
		unlink((dir + "/args").c_str());
		rmdir(dir.c_str());
	}
};

/* A reload runs the program file as it is now: one installed over the
 * running one takes over, with the same arguments, and the session of the
 * old one goes on under it. */
TEST_F(DaemonTest, ReloadRunsTheProgramInstalledSince)
{
	program_copy program;
	server_start how;

	ASSERT_FALSE(program.path.empty());
	how.path = program.path;
	how.before = { "-j", "--max-per-address=5" };
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int a = user("a");
	ASSERT_GE(a, 0);
	std::string args = program.dir + "/args";
	ASSERT_TRUE(program.replace("#!/bin/sh\necho \"$@\" > " + args +
				    "\nexec " SERVER_BIN " \"$@\"\n"));
	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	EXPECT_EQ(wait_file(args, "-j --max-per-address=5 " +
					  std::to_string(srv.port) + "\n",
			    WAIT),
		  "-j --max-per-address=5 " + std::to_string(srv.port) + "\n");
	EXPECT_NE(wait_file_has(srv.log, "\"sessions\":1}", WAIT)
			  .find("\"kind\":\"reload\""),
		  std::string::npos);
	ASSERT_TRUE(send_frame(a, "after\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_GE(user("b"), 0);
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_NE(read_file(srv.log).find("\"name\":\"a\",\"reason\":\"stopped\""),
		  std::string::npos);
}

/* A reload whose program cannot be run leaves the old listener serving,
 * its sessions too, and says why in the log. */
TEST_F(DaemonTest, FailedReloadKeepsServing)
{
	program_copy program;
	server_start how;

	ASSERT_FALSE(program.path.empty());
	how.path = program.path;
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int a = user("a");
	ASSERT_GE(a, 0);
	ASSERT_EQ(unlink(program.path.c_str()), 0);
	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	const std::string why = "Cannot reload: No such file or directory.\n";
	EXPECT_NE(wait_file_has(srv.log, why, WAIT).find(why), std::string::npos);
	ASSERT_TRUE(send_frame(a, "after\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_GE(user("b"), 0);
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_EQ(read_file(srv.log), "***a connected.\na: hi\n" + why +
					      "a: after\n***b connected.\n"
					      "b: hi\nExiting Server.\n");
}

/*
 * SIGQUIT, to the listener or the whole group (Ctrl-\\): the port
 * closes at once, the sessions go on until each user leaves, and the
 * last line comes after the last of them; status 0. A stop meanwhile
 * ends the rest at once.
 */
TEST_F(DaemonTest, GracefulStop)
{
	for (bool group : { false, true }) {
		ASSERT_TRUE(start({ "-j" }));
		int a = user("a");
		int b = user("b");
		ASSERT_GE(a, 0);
		ASSERT_GE(b, 0);
		ASSERT_EQ(kill(group ? -srv.pid : srv.pid, SIGQUIT), 0);
		long long end = now_ms() + WAIT;
		while (is_listening(srv.pid, srv.port) && now_ms() < end)
			usleep(2000);
		EXPECT_FALSE(is_listening(srv.pid, srv.port)) << group;
		EXPECT_EQ(connect_to(srv.port, 1000), -1) << group;
		ASSERT_TRUE(send_frame(a, "still here\n"));
		EXPECT_EQ(recv_n(a, 3, WAIT), "ACK") << group;
		ASSERT_TRUE(send_frame(a, "/exit\n"));
		EXPECT_TRUE(turned_away(a));
		EXPECT_TRUE(sessions_are(1)) << group;
		EXPECT_EQ(waitpid(srv.pid, NULL, WNOHANG), 0) << group;
		EXPECT_EQ(count(read_file(srv.log), "Exiting Server."), 0);
		ASSERT_TRUE(send_frame(b, "/exit\n"));
		EXPECT_TRUE(exited_with(wait_exit(srv.pid, WAIT), 0)) << group;
		std::string log = read_file(srv.log);
		const std::string last = "\"text\":\"Exiting Server.\"}\n";
		EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
		EXPECT_NE(log.find("\"kind\":\"exit\",\"pid\""), std::string::npos);
		EXPECT_EQ(count(log, "\"kind\":\"exit\""), 2) << log;
		EXPECT_NE(log.find("\"text\":\"still here\\n\""), std::string::npos);
		remove_server_files(&srv);
	}

	ASSERT_TRUE(start({ "-j" }));
	ASSERT_GE(user("c"), 0);
	ASSERT_EQ(kill(srv.pid, SIGQUIT), 0);
	long long end = now_ms() + WAIT;
	while (is_listening(srv.pid, srv.port) && now_ms() < end)
		usleep(2000);
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	std::string log = read_file(srv.log);
	EXPECT_NE(log.find("\"name\":\"c\",\"reason\":\"stopped\"}"),
		  std::string::npos)
		<< log;
	EXPECT_EQ(count(log, "Exiting Server."), 1) << log;
}

/* A directory of its own under /tmp, which logrotate takes for a safe
 * parent (it refuses one that others may write); removed with what it
 * holds. */
struct private_dir {
	std::string path;

	private_dir()
	{
		char name[] = "/tmp/chat-dir-XXXXXX";

		path = mkdtemp(name) ? name : "";
	}

	std::string operator/(const std::string &name) const
	{
		return path + "/" + name;
	}

	~private_dir()
	{
		if (!path.empty())
			system(("rm -rf '" + path + "'").c_str());
	}
};

/* Where pid's descriptor fd points. */
std::string fd_target(pid_t pid, int fd)
{
	char target[512];
	std::string link = "/proc/" + std::to_string(pid) + "/fd/" +
			   std::to_string(fd);
	ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);

	return n > 0 ? std::string(target, (size_t)n) : "";
}

/* Waits until descriptor 1 of pid is the file path. */
bool writes_to(pid_t pid, const std::string &path)
{
	long long end = now_ms() + WAIT;

	while (fd_target(pid, 1) != path && now_ms() < end)
		usleep(2000);
	return fd_target(pid, 1) == path;
}

std::string find_logrotate(void)
{
	for (const char *p : { "/usr/sbin/logrotate", "/usr/bin/logrotate",
			       "/sbin/logrotate" })
		if (access(p, X_OK) == 0)
			return p;
	return "";
}

/* text with every from replaced by to. */
std::string replaced(std::string text, const std::string &from,
		     const std::string &to)
{
	for (size_t at = text.find(from); at != std::string::npos;
	     at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
	return text;
}

/*
 * --log=PATH: the log goes to the file (created 0640, appended to), not
 * to standard output. The installed logrotate configuration, run by the
 * real logrotate (-f) on it: the file is renamed and a new one made, and
 * the SIGUSR1 of its postrotate makes the listener and the live sessions
 * write there; no line is lost and none lands in the old file after the
 * rotation. A reload keeps writing to the file.
 */
TEST_F(DaemonTest, LogFileRotatedByLogrotate)
{
	std::string logrotate = find_logrotate();
	if (logrotate.empty())
		GTEST_SKIP() << "logrotate is not installed (scripts/setup.sh --full)";
	private_dir dir;
	ASSERT_FALSE(dir.path.empty());
	std::string file = dir / "chat.log";
	int made = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	ASSERT_EQ(write(made, "before\n", 7), 7);
	close(made);
	mode_t was = umask(022);
	bool started = start({ "--log=" + file });
	umask(was);
	ASSERT_TRUE(started);
	int a = user("a");
	int b = user("b");
	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	const std::string first = "before\n***a connected.\na: hi\n"
				  "***b connected.\nb: hi\n";
	EXPECT_EQ(wait_file(file, first, WAIT), first);
	EXPECT_EQ(read_file(srv.log), "");
	std::string fresh = dir / "fresh.log";
	EXPECT_TRUE(writes_to(srv.pid, file));

	/* A file that the server makes is 0640. */
	kill(srv.pid, SIGTERM);
	wait_exit(srv.pid, WAIT);
	ASSERT_TRUE(start({ "--log=" + fresh }));
	struct stat st;
	ASSERT_EQ(stat(fresh.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	kill(srv.pid, SIGTERM);
	wait_exit(srv.pid, WAIT);
	for (int fd : socks)
		close(fd);
	socks.clear();
	remove_server_files(&srv);

	ASSERT_TRUE(start({ "--log=" + file }));
	a = user("a");
	b = user("b");
	ASSERT_GE(a, 0);
	ASSERT_GE(b, 0);
	std::string before = wait_file_has(file, "b: hi\n***a connected.\na: hi\n"
						 "***b connected.\nb: hi\n",
					   WAIT);
	std::string conf = read_file(LOGROTATE_CONF);
	for (const char *want : { "\n\tcreate 0640\n", "\n\tpostrotate\n",
				  "pkill -USR1 -f '^(chatkit-)?server: listening '" })
		EXPECT_NE(conf.find(want), std::string::npos) << want;
	conf = replaced(conf, "/var/log/chatkit/chat.log", file);
	conf = replaced(conf, "pkill -USR1 -f '^(chatkit-)?server: listening '",
			"kill -USR1 " + std::to_string(srv.pid));
	std::string conf_path = dir / "logrotate.conf";
	int fd = open(conf_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	ASSERT_EQ(write(fd, conf.data(), conf.size()), (ssize_t)conf.size());
	close(fd);
	std::string out = dir / "logrotate.out";
	int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
	pid_t rot = spawn(logrotate, { "-f", "-s", dir / "state", conf_path },
			  null_fd, out_fd, out_fd);
	close(out_fd);
	close(null_fd);
	EXPECT_TRUE(exited_with(wait_exit(rot, WAIT), 0)) << read_file(out);
	std::string old = dir / "chat.log.1";
	EXPECT_EQ(read_file(old), before);
	ASSERT_EQ(stat(file.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	EXPECT_TRUE(writes_to(srv.pid, file));

	for (int s : { a, b }) {
		ASSERT_TRUE(send_frame(s, "after\n"));
		EXPECT_EQ(recv_n(s, 3, WAIT), "ACK");
	}
	ASSERT_GE(user("c"), 0);
	const std::string later = "a: after\nb: after\n***c connected.\nc: hi\n";
	EXPECT_EQ(wait_file(file, later, WAIT), later);
	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	EXPECT_EQ(wait_file(file, later + "Server reloaded.\n", WAIT),
		  later + "Server reloaded.\n");
	ASSERT_TRUE(send_frame(a, "reloaded\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_EQ(read_file(file), later + "Server reloaded.\na: reloaded\n"
					   "Exiting Server.\n");
	EXPECT_EQ(read_file(old), before);
	EXPECT_EQ(read_file(srv.log), "");
}

/* SIGUSR1 without --log changes nothing and stops nothing, sent to the
 * listener or to the whole group; with --log, a file that cannot be
 * opened again leaves the old one in use and says why there. */
TEST_F(DaemonTest, ReopenSignal)
{
	ASSERT_TRUE(start({}));
	int a = user("a");
	ASSERT_GE(a, 0);
	ASSERT_EQ(kill(srv.pid, SIGUSR1), 0);
	ASSERT_EQ(kill(-srv.pid, SIGUSR1), 0);
	ASSERT_TRUE(send_frame(a, "still\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	ASSERT_GE(user("b"), 0);
	EXPECT_EQ(wait_file(srv.log, "***a connected.\na: hi\na: still\n"
				     "***b connected.\nb: hi\n", WAIT),
		  "***a connected.\na: hi\na: still\n***b connected.\nb: hi\n");
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	remove_server_files(&srv);

	private_dir dir;
	std::string sub = dir / "sub";
	ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
	std::string file = sub + "/chat.log";
	ASSERT_TRUE(start({ "--log=" + file }));
	a = user("c");
	ASSERT_GE(a, 0);
	ASSERT_EQ(rename(sub.c_str(), (dir / "moved").c_str()), 0);
	ASSERT_EQ(kill(srv.pid, SIGUSR1), 0);
	std::string moved = dir / "moved/chat.log";
	const std::string why = "Cannot reopen log: No such file or directory.\n";
	EXPECT_NE(wait_file_has(moved, why, WAIT).find(why), std::string::npos);
	ASSERT_TRUE(send_frame(a, "on\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	EXPECT_EQ(read_file(moved), "***c connected.\nc: hi\n" + why +
					    "c: on\nExiting Server.\n");
}

/* What a program prints, run with args, its standard output and error
 * together; at most WAIT for it to end. */
std::string output_of(const std::string &path,
		      const std::vector<std::string> &args)
{
	std::string out = temp_file();
	int fd = open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
	int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
	pid_t pid = spawn(path, args, null_fd, fd, fd);

	close(fd);
	close(null_fd);
	wait_exit(pid, WAIT);
	std::string got = read_file(out);
	unlink(out.c_str());
	return got;
}

/* pid's command line as ps shows it (ps -o args). */
std::string ps_args(pid_t pid)
{
	return output_of("/bin/ps", { "-o", "args=", "-p", std::to_string(pid) });
}

/* Waits until ps shows want for pid. */
bool title_is(pid_t pid, const std::string &want)
{
	long long end = now_ms() + WAIT;

	while (ps_args(pid) != want + "\n" && now_ms() < end)
		usleep(5000);
	return ps_args(pid) == want + "\n";
}

/* The session of the listener whose connection has local port port. */
pid_t session_of(pid_t listener, int port)
{
	std::string tail = " port " + std::to_string(port) + "\n";

	for (int tries = 0; tries < 500; tries++) {
		for (const auto &kid : children_of(listener)) {
			std::string args = ps_args(kid.first);

			if (args.size() > tail.size() &&
			    args.compare(args.size() - tail.size(), tail.size(),
					 tail) == 0)
				return kid.first;
		}
		usleep(10000);
	}
	return -1;
}

/*
 * ps shows what each process does: the listener where it listens and how
 * many sessions it holds, a connection still logging in its peer, a
 * session its user (as the log shows the name) and peer, renamed by
 * /nick; the listener of a reload and of a graceful stop too. The
 * pattern of the logrotate configuration finds the listener alone.
 */
TEST_F(DaemonTest, TitlesInPs)
{
	ASSERT_TRUE(start({ "--listen=127.0.0.1" }));
	std::string where = "server: listening on 127.0.0.1 port " +
			    std::to_string(srv.port) + ", ";
	EXPECT_TRUE(title_is(srv.pid, where + "0 sessions")) << ps_args(srv.pid);
	int quiet = join();
	ASSERT_GE(quiet, 0);
	pid_t quiet_pid = session_of(srv.pid, local_port(quiet));
	ASSERT_GT(quiet_pid, 0);
	EXPECT_EQ(ps_args(quiet_pid), "server: connection from 127.0.0.1 port " +
					      std::to_string(local_port(quiet)) +
					      "\n");
	int a = user("alice");
	ASSERT_GE(a, 0);
	pid_t alice = session_of(srv.pid, local_port(a));
	ASSERT_GT(alice, 0);
	std::string from = " from 127.0.0.1 port " + std::to_string(local_port(a));
	EXPECT_EQ(ps_args(alice), "server: alice" + from + "\n");
	EXPECT_TRUE(title_is(srv.pid, where + "2 sessions")) << ps_args(srv.pid);
	ASSERT_TRUE(send_frame(a, "/nick bob\x1b\n"));
	ASSERT_EQ(recv_n(a, 3, WAIT), "ACK");
	EXPECT_TRUE(title_is(alice, "server: bob^[" + from)) << ps_args(alice);

	std::string found = output_of("/usr/bin/pgrep",
				      { "-f", "^server: listening " });
	std::istringstream pids(found);
	std::string line;
	bool listener = false;
	while (std::getline(pids, line)) {
		EXPECT_NE(atoi(line.c_str()), quiet_pid);
		EXPECT_NE(atoi(line.c_str()), alice);
		listener = listener || atoi(line.c_str()) == srv.pid;
	}
	EXPECT_TRUE(listener) << found;

	close(quiet);
	EXPECT_TRUE(title_is(srv.pid, where + "1 session")) << ps_args(srv.pid);
	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	ASSERT_GE(user("carol"), 0);
	EXPECT_TRUE(title_is(srv.pid, where + "2 sessions")) << ps_args(srv.pid);
	ASSERT_EQ(kill(srv.pid, SIGQUIT), 0);
	EXPECT_TRUE(title_is(srv.pid, "server: stopping, 2 sessions left"))
		<< ps_args(srv.pid);
	ASSERT_TRUE(send_frame(a, "/exit\n"));
	EXPECT_TRUE(title_is(srv.pid, "server: stopping, 1 session left"))
		<< ps_args(srv.pid);
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
}

/* What the metrics endpoint at port answers request with, whole (the
 * server closes the connection after its reply). */
std::string ask_metrics(int port, const std::string &request)
{
	int fd = connect_to(port);

	if (fd < 0)
		return "";
	send_all(fd, request);
	std::string got = recv_to_eof(fd, WAIT);
	close(fd);
	return got;
}

/* The body of a scrape of GET /metrics, "" unless it was a 200. */
std::string scrape(int port)
{
	std::string got = ask_metrics(port, "GET /metrics HTTP/1.1\r\n"
					    "Host: x\r\n\r\n");
	size_t body = got.find("\r\n\r\n");

	if (got.compare(0, 17, "HTTP/1.1 200 OK\r\n") != 0 ||
	    body == std::string::npos)
		return "";
	return got.substr(body + 4);
}

/* The value of the series name (with its labels) in a scrape; -1 when
 * it is not there. */
long long series(const std::string &text, const std::string &name)
{
	size_t at = text.find("\n" + name + " ");

	if (at == std::string::npos)
		return -1;
	return atoll(text.c_str() + at + name.size() + 2);
}

/* Waits until the scrape of port shows name at value; the last scrape. */
std::string scrape_until(int port, const std::string &name, long long value)
{
	long long end = now_ms() + WAIT;
	std::string text = scrape(port);

	while (series(text, name) != value && now_ms() < end) {
		usleep(5000);
		text = scrape(port);
	}
	return text;
}

/* A server with metrics on 127.0.0.1 at a free port (in *metrics). */
bool start_with_metrics(DaemonTest *t, std::vector<std::string> options,
			int *metrics)
{
	*metrics = free_port();
	options.push_back("--metrics=127.0.0.1:" + std::to_string(*metrics));
	return t->start(options);
}

/*
 * The metrics count what happens, from the shared table: sessions logged
 * in and still logging in, connections, refusals by limit, the messages
 * that sessions log, failed log writes; each metric with its HELP and
 * TYPE. They go on across a reload, which they count, on the same port.
 */
TEST_F(DaemonTest, MetricsCountWhatHappens)
{
	int port;

	ASSERT_TRUE(start_with_metrics(this, { "--max-sessions=2" }, &port));
	std::string got = ask_metrics(port, "GET /metrics HTTP/1.0\r\n\r\n");
	EXPECT_EQ(got.compare(0, got.find("\r\n\r\n") + 4,
			      "HTTP/1.1 200 OK\r\nContent-Type: text/plain; "
			      "version=0.0.4; charset=utf-8\r\nContent-Length: " +
				      std::to_string(got.size() -
						     got.find("\r\n\r\n") - 4) +
				      "\r\nConnection: close\r\n\r\n"),
		  0)
		<< got;
	std::string text = scrape(port);
	const char *const names[] = {
		"chatkit_sessions", "chatkit_sessions_starting",
		"chatkit_connections_total", "chatkit_refused_total",
		"chatkit_messages_total", "chatkit_log_write_failures_total",
		"chatkit_reloads_total",
	};
	for (const char *name : names) {
		std::string help = "# HELP " + std::string(name) + " ";
		std::string type = "\n# TYPE " + std::string(name) + " ";
		size_t h = text.find(help);

		EXPECT_NE(h, std::string::npos) << name;
		EXPECT_EQ(text.find(type), text.find('\n', h)) << name;
	}
	EXPECT_EQ(series(text, "chatkit_sessions"), 0) << text;
	EXPECT_EQ(series(text, "chatkit_connections_total"), 0) << text;

	int a = user("a");
	ASSERT_GE(a, 0);
	int quiet = join();
	ASSERT_GE(quiet, 0);
	text = scrape_until(port, "chatkit_sessions_starting", 1);
	EXPECT_EQ(series(text, "chatkit_sessions"), 1) << text;
	EXPECT_EQ(series(text, "chatkit_sessions_starting"), 1) << text;
	EXPECT_EQ(series(text, "chatkit_connections_total"), 2) << text;
	for (int i = 0; i < 2; i++) {
		ASSERT_TRUE(send_frame(a, "more\n"));
		ASSERT_EQ(recv_n(a, 3, WAIT), "ACK");
	}
	EXPECT_TRUE(turned_away(join()));
	text = scrape_until(port, "chatkit_refused_total{reason=\"max-sessions\"}", 1);
	EXPECT_EQ(series(text, "chatkit_refused_total{reason=\"max-sessions\"}"), 1)
		<< text;
	for (const char *other : { "max-per-address", "max-startups",
				   "proxy-from", "proxy-protocol" })
		EXPECT_EQ(series(text, "chatkit_refused_total{reason=\"" +
					       std::string(other) + "\"}"),
			  0)
			<< other;
	EXPECT_EQ(series(text, "chatkit_messages_total"), 3) << text;
	EXPECT_EQ(series(text, "chatkit_connections_total"), 3) << text;
	EXPECT_EQ(series(text, "chatkit_log_write_failures_total"), 0) << text;

	ASSERT_EQ(kill(srv.pid, SIGHUP), 0);
	text = scrape_until(port, "chatkit_reloads_total", 1);
	EXPECT_EQ(series(text, "chatkit_reloads_total"), 1) << text;
	EXPECT_EQ(series(text, "chatkit_messages_total"), 3) << text;
	EXPECT_EQ(series(text, "chatkit_sessions"), 1) << text;
	ASSERT_TRUE(send_frame(a, "after\n"));
	ASSERT_EQ(recv_n(a, 3, WAIT), "ACK");
	text = scrape_until(port, "chatkit_messages_total", 4);
	EXPECT_EQ(series(text, "chatkit_messages_total"), 4) << text;
	close(quiet);
	text = scrape_until(port, "chatkit_sessions_starting", 0);
	EXPECT_EQ(series(text, "chatkit_sessions_starting"), 0) << text;
	EXPECT_TRUE(exited_with(stop(SIGTERM), 0));
	remove_server_files(&srv);

	/* A log that takes nothing: each failed write is counted. */
	server_start how;
	port = free_port();
	how.before = { "--metrics=127.0.0.1:" + std::to_string(port) };
	how.console = "/dev/full";
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int lost = join();
	ASSERT_GE(lost, 0);
	ASSERT_TRUE(send_frame(lost, "lost\n"));
	EXPECT_TRUE(turned_away(lost));
	text = scrape_until(port, "chatkit_log_write_failures_total", 1);
	EXPECT_EQ(series(text, "chatkit_log_write_failures_total"), 1) << text;
}

/* Requests that are not "GET /metrics" get their status; a reader that
 * says nothing, or stops half-way, never holds up the chat, and is closed
 * at its deadline. */
TEST_F(DaemonTest, MetricsAnswerBadRequestsAndNeverBlock)
{
	int port;

	ASSERT_TRUE(start_with_metrics(this, {}, &port));
	const struct {
		std::string request;
		const char *status;
		bool body;
	} cases[] = {
		{ "GET /metrics HTTP/1.1\r\n\r\n", "200 OK", true },
		{ "GET /metrics?x=1 HTTP/1.0\n\n", "200 OK", true },
		{ "HEAD /metrics HTTP/1.1\r\n\r\n", "200 OK", false },
		{ "GET / HTTP/1.1\r\n\r\n", "404 Not Found", true },
		{ "GET /metricsx HTTP/1.1\r\n\r\n", "404 Not Found", true },
		{ "POST /metrics HTTP/1.1\r\n\r\n", "405 Method Not Allowed", true },
		{ "GET /metrics\r\n\r\n", "400 Bad Request", true },
		{ "GET  /metrics HTTP/1.1\r\n\r\n", "400 Bad Request", true },
		{ "GET /metrics HTTP/2.0\r\n\r\n", "400 Bad Request", true },
		{ "garbage\r\n\r\n", "400 Bad Request", true },
		{ std::string("GET /me\0trics HTTP/1.1\r\n\r\n", 27),
		  "400 Bad Request", true },
		{ "GET /metrics HTTP/1.1\r\n" + std::string(3000, 'x'),
		  "400 Bad Request", true },
	};
	for (const auto &c : cases) {
		std::string got = ask_metrics(port, c.request);
		std::string head = "HTTP/1.1 " + std::string(c.status) + "\r\n";
		size_t end = got.find("\r\n\r\n");

		EXPECT_EQ(got.compare(0, head.size(), head), 0)
			<< c.request.substr(0, 30) << ": " << got;
		ASSERT_NE(end, std::string::npos) << got;
		EXPECT_EQ(end + 4 < got.size(), c.body) << got;
	}

	/* Readers that hold every slot and more, one of them half-way
	 * through its request. */
	std::vector<int> silent;
	for (int i = 0; i < 10; i++) {
		int fd = connect_to(port);

		ASSERT_GE(fd, 0);
		silent.push_back(fd);
	}
	ASSERT_TRUE(send_all(silent[0], "GET /met"));
	long long began = now_ms();
	int a = user("a");
	EXPECT_GE(a, 0);
	ASSERT_TRUE(send_frame(a, "while they wait\n"));
	EXPECT_EQ(recv_n(a, 3, WAIT), "ACK");
	for (int fd : silent) {
		bool ended = false;

		recv_to_eof(fd, 5000 + WAIT, &ended);
		EXPECT_TRUE(ended);
		close(fd);
	}
	EXPECT_LT(now_ms() - began, 5000 + WAIT);
	EXPECT_NE(scrape(port), "");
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

/* A datagram socket where a supervisor listens, at a path or under an
 * abstract name ("@name", bound exactly: an abstract name's length is
 * part of it); the NOTIFY_SOCKET text that names it. */
int supervisor_socket(bool abstract, std::string *named)
{
	struct sockaddr_un addr = {};
	struct timeval tv = { WAIT / 1000, 0 };
	std::string path;

	if (abstract) {
		path = "@chatkit-test-" + std::to_string(getpid()) + "-" +
		       std::to_string(now_ms());
	} else {
		path = temp_file();
		unlink(path.c_str());
	}
	int sup = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (sup < 0 || path.size() >= sizeof(addr.sun_path))
		return -1;
	addr.sun_family = AF_UNIX;
	memcpy(addr.sun_path, path.c_str(), path.size());
	if (abstract)
		addr.sun_path[0] = '\0';
	if (bind(sup, (struct sockaddr *)&addr,
		 (socklen_t)(offsetof(struct sockaddr_un, sun_path) +
			     path.size())) < 0) {
		close(sup);
		return -1;
	}
	setsockopt(sup, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	*named = path;
	return sup;
}

/* With NOTIFY_SOCKET, a path or an abstract name, the server tells the
 * supervisor when it listens and when it stops. */
TEST_F(DaemonTest, NotifiesTheSupervisor)
{
	for (bool abstract : { false, true }) {
		SCOPED_TRACE(abstract ? "abstract" : "path");
		std::string path;
		char buf[64];
		int sup = supervisor_socket(abstract, &path);

		ASSERT_GE(sup, 0);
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
		if (!abstract)
			unlink(path.c_str());
		EXPECT_EQ(read_file(srv.err), "");
		remove_server_files(&srv);
		srv.err.clear();
	}
}

/* Starts the server with sock (when not negative) handed over on
 * descriptor 3, LISTEN_PID its own id followed by pid_tail and LISTEN_FDS
 * fds, and args; its console goes to log, its standard error to err. It
 * leads a process group of its own, which end_all() ends. */
pid_t start_activated(int sock, const std::string &pid_tail,
		      const std::string &fds,
		      const std::vector<std::string> &args,
		      const std::string &log, const std::string &err)
{
	pid_t pid = fork();

	if (pid > 0) {
		setpgid(pid, pid);
		track(pid);
	}
	if (pid != 0)
		return pid;
	setpgid(0, 0);
	int in = open("/dev/null", O_RDONLY);
	int out = open(log.c_str(), O_WRONLY | O_TRUNC);
	int errors = open(err.c_str(), O_WRONLY | O_APPEND);
	dup2(in, 0);
	dup2(out, 1);
	dup2(errors, 2);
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
 * A server that keeps serving where it should have refused is ended
 * after a bounded wait, as every server is at the end.
 */
struct SocketActivationVariables : ::testing::Test {
	void TearDown() override
	{
		end_all();
	}
};

TEST_F(SocketActivationVariables, ReadExactly)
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
	std::string err = temp_file();

	for (const auto &c : cases) {
		int handed_port = 0;
		int sock = handed_socket(c.listening, c.nonblocking, &handed_port);
		int own_port = free_port();
		std::vector<std::string> args;

		ASSERT_GE(sock, 0) << c.title;
		if (c.port_argument)
			args.push_back(std::to_string(own_port));
		ASSERT_EQ(truncate(err.c_str(), 0), 0) << c.title;
		pid_t pid = start_activated(sock, c.pid_tail, c.fds, args, log,
					    err);
		ASSERT_GT(pid, 0) << c.title;
		close(sock);
		if (c.out) {
			int status = end_within(pid, WAIT);

			EXPECT_TRUE(exited_with(status, 1)) << c.title;
			EXPECT_EQ(read_file(log), c.out) << c.title;
			/* Besides the log's line, one line on standard error
			 * says why, in the program's name. */
			std::string said = read_file(err);
			EXPECT_EQ(said.rfind("server: ", 0), 0u) << c.title << said;
			EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1)
				<< c.title << said;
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
		int status = end_within(pid, WAIT);
		EXPECT_TRUE(exited_with(status, 0)) << c.title;
		std::string got = read_file(log);
		EXPECT_EQ(got.substr(got.size() < 16 ? 0 : got.size() - 16),
			  "Exiting Server.\n")
			<< c.title;
		EXPECT_EQ(read_file(err), "") << c.title;
	}
	unlink(log.c_str());
	unlink(err.c_str());
}

}
