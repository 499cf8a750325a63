/*
 * Connection set-up of the chat server, and a flood against its limits.
 *
 * Set-up: T threads each make connections one after another: connect,
 * the login frame, one message, its "ACK", close. Connections per second
 * against the floor server (fork per connection, no reply to the login,
 * "ACK" per frame after it), for
 * the server without limits and with each limit set high enough never to
 * refuse, so that the figure is what checking it costs.
 *
 * Flood: the server with --max-per-address=10 and F connections from
 * 127.0.0.1, held open, as fast as T threads make them; meanwhile the
 * process count of the server is sampled and, every so often, a user
 * from 127.0.0.2 logs in and times its "ACK".
 *
 *   bench_connect [-n connections per round] [-r rounds] [-t threads]
 *                 [-f flood connections]
 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench_harness.h"
#include "harness.h"

namespace {

struct kind {
	const char *name;
	const char *path;
	std::vector<std::string> options;	/* before the port */
	std::vector<std::string> after;		/* after it */
};

long long now_us(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void die(const char *what)
{
	fprintf(stderr, "bench_connect: %s\n", what);
	end_all();
	exit(1);
}

void start(const kind &k, server_run *srv)
{
	server_start how;

	how.path = k.path;
	how.before = k.options;
	how.after = k.after;
	how.leak_checks = false;
	how.console = "/dev/null";
	if (!start_server_as(srv, how))
		die("server does not start");
}

double connection_rate(const kind &k, int n, int threads)
{
	server_run srv;
	std::atomic<int> failed(0);
	std::vector<std::thread> ts;

	start(k, &srv);
	long long t0 = now_us();
	for (int t = 0; t < threads; t++)
		ts.emplace_back([&, t] {
			for (int i = t; i < n; i += threads)
				if (!chat_visit(NULL, srv.port, "", false))
					failed++;
		});
	for (auto &t : ts)
		t.join();
	long long t1 = now_us();
	end_all();
	remove_server_files(&srv);
	if (failed)
		die("connections failed");
	return n * 1e6 / (double)(t1 - t0);
}

/* A user from 127.0.0.2: microseconds from connect to its "ACK", or -1. */
long long probe(int port)
{
	long long t0 = now_us();
	bool ok = chat_visit("127.0.0.2", port, "", false);

	return ok ? now_us() - t0 : -1;
}

void flood(int total, int threads)
{
	const int limit = 10;
	kind k = { "project", SERVER_BIN,
		   { "--max-per-address=" + std::to_string(limit) }, {} };
	server_run srv;
	std::atomic<int> made(0), failed(0);
	std::atomic<bool> done(false);
	std::vector<std::thread> ts;
	std::vector<std::vector<int>> held((size_t)threads);
	size_t most = 0;
	std::vector<long long> probes;

	start(k, &srv);
	for (int t = 0; t < threads; t++)
		ts.emplace_back([&, t] {
			for (int i = t; i < total; i += threads) {
				int fd = connect_to(srv.port, 5000);

				if (fd < 0) {
					failed++;
					continue;
				}
				held[(size_t)t].push_back(fd);
				made++;
			}
		});
	std::thread watch([&] {
		int next = total / 10;

		while (!done) {
			most = std::max(most, children_of(srv.pid).size() + 1);
			if (made >= next) {
				probes.push_back(probe(srv.port));
				next += total / 10;
			}
			usleep(2000);
		}
	});
	long long t0 = now_us();
	for (auto &t : ts)
		t.join();
	long long t1 = now_us();
	probes.push_back(probe(srv.port));
	done = true;
	watch.join();
	bool alive = waitpid(srv.pid, NULL, WNOHANG) == 0;
	for (auto &fds : held)
		for (int fd : fds)
			close(fd);
	end_all();
	remove_server_files(&srv);
	long long worst = 0;
	bool all = true;
	for (long long p : probes) {
		if (p < 0)
			all = false;
		worst = std::max(worst, p);
	}
	printf("-- flood: %d connections from 127.0.0.1 in %.2f s (%d failed "
	       "to connect), --max-per-address=%d\n",
	       total, (t1 - t0) / 1e6, failed.load(), limit);
	printf("   processes at most %zu (target <= %d, + 1 while a probe's "
	       "session lives), listener %s\n",
	       most, limit + 1, alive ? "serving" : "GONE");
	printf("   %zu probes from 127.0.0.2: %s, slowest login to ACK %.1f ms "
	       "(target < 1000)\n",
	       probes.size(), all ? "all served" : "SOME NOT SERVED",
	       worst / 1000.0);
}

}

int main(int argc, char **argv)
{
	int n = 4000;
	int rounds = 5;
	int threads = 4;
	int flood_n = 10000;
	int opt;
	struct rlimit rl;

	while ((opt = getopt(argc, argv, "n:r:t:f:")) != -1) {
		if (opt == 'n')
			n = atoi(optarg);
		else if (opt == 'r')
			rounds = atoi(optarg);
		else if (opt == 't')
			threads = atoi(optarg);
		else if (opt == 'f')
			flood_n = atoi(optarg);
		else
			return 2;
	}
	if (n < 1 || rounds < 1 || threads < 1 || flood_n < 0)
		return 2;
	signal(SIGPIPE, SIG_IGN);
	/* Each figure as it comes, even into a file. */
	setvbuf(stdout, NULL, _IOLBF, 0);
	/* The flood holds every connection it makes. */
	if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
		rl.rlim_cur = rl.rlim_max;
		setrlimit(RLIMIT_NOFILE, &rl);
	}

	const std::vector<kind> kinds = {
		{ "floor", FLOOR_BIN, {}, { "login" } },
		{ "project", SERVER_BIN, {}, {} },
		{ "max-sessions", SERVER_BIN, { "--max-sessions=100000" }, {} },
		{ "max-per-address", SERVER_BIN, { "--max-per-address=100000" },
		  {} },
		{ "max-startups", SERVER_BIN, { "--max-startups=100000" }, {} },
		{ "idle-timeout", SERVER_BIN, { "--idle-timeout=3600" }, {} },
	};
	std::vector<std::vector<double>> ratio(kinds.size());
	std::vector<std::vector<double>> rate(kinds.size());

	printf("%d connections a round (connect, login, one message, close), "
	       "%d threads, %d rounds\n",
	       n, threads, rounds);
	for (int r = 0; r < rounds; r++) {
		double floor_rate = 0;

		for (size_t k = 0; k < kinds.size(); k++) {
			double c = connection_rate(kinds[k], n, threads);

			if (k == 0)
				floor_rate = c;
			rate[k].push_back(c);
			ratio[k].push_back(c / floor_rate);
			printf("%16s %9.0f conn/s  %.3f of the floor\n",
			       kinds[k].name, c, c / floor_rate);
		}
	}
	printf("-- medians:\n");
	for (size_t k = 0; k < kinds.size(); k++)
		printf("%16s %9.0f conn/s  %.3f of the floor%s\n", kinds[k].name,
		       median(rate[k]), median(ratio[k]),
		       k == 1 ? " (target >= 0.95)" : "");
	if (flood_n > 0)
		flood(flood_n, threads);
	return 0;
}
