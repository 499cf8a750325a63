/*
 * Soak and fault test of the chat server, run against the real binary over
 * loopback:
 *   1. many concurrent sessions, each sending a run of messages and waiting
 *      for every "ACK", while misbehaving peers come and go beside them;
 *   2. then thousands of short connections, one after another in a few
 *      lanes;
 *   3. then the log is read back: every message exactly once, as one piece;
 *      the listener's descriptors are those it had before the load, no
 *      zombie is left, and the listener is still serving.
 * With --valgrind the server runs under memcheck (a smaller load, the same
 * checks) and every process's report must be clean.
 *
 * usage: soak SERVER [--valgrind] [--sessions N] [--messages M] [--short K]
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

std::atomic<int> failures{0};

void fail(const std::string &what)
{
	if (failures++ < 20)
		fprintf(stderr, "FAIL: %s\n", what.c_str());
}

double now()
{
	return std::chrono::duration<double>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}

/* The program's path as the shell would find it; name when not found. */
std::string in_path(const std::string &name)
{
	const char *path = getenv("PATH");
	std::stringstream dirs(path ? path : "");
	std::string dir;

	while (std::getline(dirs, dir, ':')) {
		std::string full = dir + "/" + name;

		if (!dir.empty() && access(full.c_str(), X_OK) == 0)
			return full;
	}
	return name;
}

/* Bounds of every connect, send and receive: generous, since hundreds of
 * sessions share two cores. */
int dial(int port)
{
	return connect_to(port, 20000);
}

/* One well-behaved user: login, M messages each acknowledged, "/exit". */
void user(int port, const std::string &name, int messages)
{
	int s = dial(port);
	if (s < 0)
		return fail("connect " + name);
	if (!send_frame(s, name + "\n"))
		fail("login " + name);
	for (int j = 0; j < messages; j++) {
		std::string msg = "m" + name + "-" + std::to_string(j) + "\n";
		if (!send_frame(s, msg) || !recv_ack(s)) {
			fail("message " + msg);
			break;
		}
	}
	send_frame(s, "/exit\n");
	close(s);
}

/* Peers that break the rules; none of them may disturb anyone else. */
void misbehave(int port, int round)
{
	std::string name = "bad" + std::to_string(round);
	int s;

	switch (round % 5) {
	case 0: /* half a frame, then gone */
		if ((s = dial(port)) < 0)
			return fail("connect half");
		send_frame(s, name + "\n");
		send_all(s, "half a frame");
		close(s);
		break;
	case 1: { /* reset right after a frame */
		if ((s = dial(port)) < 0)
			return fail("connect reset");
		linger lg{1, 0};
		send_frame(s, name + "\n");
		send_frame(s, "then reset\n");
		setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
		close(s);
		break;
	}
	case 2: /* connect, silence, close */
		if ((s = dial(port)) < 0)
			return fail("connect silent");
		usleep(200000);
		close(s);
		break;
	case 3: { /* a frame of 0xFF bytes, no NUL anywhere */
		if ((s = dial(port)) < 0)
			return fail("connect ff");
		send_frame(s, name + "\n");
		if (!send_all(s, std::string(FRAME_SIZE, '\xff')) || !recv_ack(s))
			fail("0xFF frame not acknowledged");
		close(s);
		break;
	}
	default: { /* a frame that starts with NUL */
		if ((s = dial(port)) < 0)
			return fail("connect nul");
		send_frame(s, name + "\n");
		if (!send_all(s, frame(std::string("\0hidden", 7))) ||
		    !recv_ack(s))
			fail("NUL frame not acknowledged");
		close(s);
	}
	}
}

size_t count_of(const std::string &hay, const std::string &needle)
{
	size_t n = 0;
	for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
		n++;
	return n;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: soak SERVER [--valgrind] [--sessions N] [--messages M] [--short K]\n");
		return 2;
	}
	bool vg = false;
	int sessions = 500, messages = 50, shorts = 5000;
	for (int i = 2; i < argc; i++) {
		std::string a = argv[i];
		if (a == "--valgrind")
			vg = true;
		else if (a == "--sessions" && i + 1 < argc)
			sessions = atoi(argv[++i]);
		else if (a == "--messages" && i + 1 < argc)
			messages = atoi(argv[++i]);
		else if (a == "--short" && i + 1 < argc)
			shorts = atoi(argv[++i]);
	}
	signal(SIGPIPE, SIG_IGN);

	char tmpl[] = "/tmp/soak.XXXXXX";
	std::string dir = mkdtemp(tmpl);
	std::string vlog = "--log-file=" + dir + "/vg.%p.log";
	server_start how;
	server_run srv;
	double t0 = now();

	/* A sanitizer build would run a leak check at the end of every one
	 * of thousands of sessions, a tenth of a second each; leaks are the
	 * memcheck pass's job. */
	how.leak_checks = false;
	if (vg) {
		how.path = in_path("valgrind");
		how.before = { "--tool=memcheck", "--leak-check=full",
			       "--errors-for-leak-kinds=definite,indirect",
			       "--show-leak-kinds=definite,indirect", vlog,
			       argv[1] };
		how.wait_ms = 15000;
	} else {
		how.path = argv[1];
	}
	if (!start_server_as(&srv, how)) {
		fprintf(stderr, "FAIL: the server did not start\n");
		return 1;
	}
	const int port = srv.port;
	const pid_t server = srv.pid;
	const std::string logpath = srv.log;
	usleep(vg ? 1000000 : 200000);
	std::set<std::string> fds_before = open_fds(server);

	/* 1. concurrent sessions, with misbehaving peers beside them until the
	 * short connections are done too */
	std::atomic<bool> users_done{false};
	std::atomic<int> bad_rounds{0};
	std::thread rogue([&] {
		for (int r = 0; !users_done || r < 10; r++) {
			misbehave(port, r);
			bad_rounds = r + 1;
		}
	});
	std::vector<std::thread> users;
	for (int i = 0; i < sessions; i++)
		users.emplace_back(user, port, "u" + std::to_string(i), messages);
	for (auto &t : users)
		t.join();
	double t1 = now();

	/* 2. short connections in a few lanes */
	const int lanes = 4;
	std::vector<std::thread> lane;
	for (int l = 0; l < lanes; l++)
		lane.emplace_back([&, l] {
			for (int k = l; k < shorts; k += lanes) {
				std::string name = "s" + std::to_string(k);
				int s = dial(port);
				if (s < 0) {
					fail("short connect " + name);
					continue;
				}
				if (!send_frame(s, name + "\n") || !send_frame(s, "x" + name + "\n") ||
				    !recv_ack(s))
					fail("short message " + name);
				send_frame(s, "/exit\n");
				close(s);
			}
		});
	for (auto &t : lane)
		t.join();
	double t2 = now();
	users_done = true;
	rogue.join();

	/* Sessions end on their own; give them a bounded while to do so. */
	int total = 0, zombies = 0;
	wait_no_children(server, 10000);
	for (auto &kid : children_of(server)) {
		total++;
		zombies += kid.second == 'Z';
	}
	if (zombies)
		fail(std::to_string(zombies) + " zombie children");
	if (total - zombies)
		fail(std::to_string(total - zombies) + " sessions still running");
	std::set<std::string> fds_after = open_fds(server);
	if (fds_after != fds_before) {
		fail("the listener's descriptors changed: " + std::to_string(fds_before.size()) +
		     " before, " + std::to_string(fds_after.size()) + " after");
	}

	/* The listener still serves. */
	int s = dial(port);
	if (s < 0 || !send_frame(s, "last\n") || !send_frame(s, "still here\n") || !recv_ack(s))
		fail("the listener no longer serves");
	if (s >= 0) {
		send_frame(s, "/exit\n");
		close(s);
	}
	usleep(vg ? 1000000 : 200000);
	kill(server, SIGINT);
	if (wait_exit(server, 10000) == -1) {
		end_all();
		fail("the server ignored SIGINT");
	}

	/* 3. the log: every message exactly once, whole */
	std::ifstream lf(logpath, std::ios::binary);
	std::string log((std::istreambuf_iterator<char>(lf)), std::istreambuf_iterator<char>());
	int missing = 0;
	for (int i = 0; i < sessions; i++) {
		std::string name = "u" + std::to_string(i);
		if (count_of(log, "***" + name + " connected.\n") != 1)
			missing++;
		for (int j = 0; j < messages; j++)
			if (count_of(log, name + ": m" + name + "-" + std::to_string(j) + "\n") != 1)
				missing++;
		if (count_of(log, "***" + name + " disconnected.\n") != 1)
			missing++;
	}
	for (int k = 0; k < shorts; k++) {
		std::string name = "s" + std::to_string(k);
		if (count_of(log, name + ": x" + name + "\n") != 1)
			missing++;
	}
	if (missing)
		fail(std::to_string(missing) + " log lines missing, doubled or broken");
	if (count_of(log, "still here\n") != 1)
		fail("the last message is not in the log");
	if (log.find("hidden") != std::string::npos)
		fail("text after a NUL was logged");
	if (log.find("Cannot accept") != std::string::npos)
		fail("the listener stopped accepting");

	if (vg) {
		int reports = 0, dirty = 0;
		DIR *d = opendir(dir.c_str());
		while (dirent *e = readdir(d)) {
			if (strncmp(e->d_name, "vg.", 3) != 0)
				continue;
			std::ifstream vf(dir + "/" + e->d_name);
			std::string v((std::istreambuf_iterator<char>(vf)), std::istreambuf_iterator<char>());
			reports++;
			if (v.find("ERROR SUMMARY: 0 errors") == std::string::npos) {
				if (dirty++ < 3)
					fprintf(stderr, "%s\n", v.c_str());
			}
		}
		closedir(d);
		if (reports == 0)
			fail("valgrind wrote no report");
		if (dirty)
			fail(std::to_string(dirty) + " of " + std::to_string(reports) +
			     " valgrind reports show errors or leaks");
		printf("valgrind: %d process reports, %d with errors\n", reports, dirty);
	}

	printf("soak: %d sessions x %d messages in %.1fs (%.0f msg/s), %d misbehaving peers, "
	       "%d short connections in %.1fs (%.0f conn/s), %zu listener fds, %d failures\n",
	       sessions, messages, t1 - t0, sessions * messages / (t1 - t0), bad_rounds.load(),
	       shorts, t2 - t1, shorts / (t2 - t1), fds_after.size(), failures.load());
	if (failures == 0) {
		std::string rm = "rm -rf '" + dir + "'";

		remove_server_files(&srv);
		if (system(rm.c_str()) != 0)
			fprintf(stderr, "could not remove %s\n", dir.c_str());
	} else {
		fprintf(stderr, "log kept in %s, reports in %s\n",
			logpath.c_str(), dir.c_str());
	}
	return failures ? 1 : 0;
}
