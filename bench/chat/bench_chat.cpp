/*
 * Load generator for the chat server. Runs N concurrent clients (threads
 * here), each logging in and then sending M frames, waiting for each
 * "ACK"; measures messages per second and the acknowledgement latency,
 * and checks that the server's log holds every message exactly once as a
 * whole line. The same load runs against the floor server (fork per
 * connection, "ACK" per frame, nothing else) and the two are compared,
 * along with the memory (PSS) of their session processes.
 *
 *   bench_chat [-m messages at 1 client] [-M messages per client at 50]
 *              [-r rounds]
 */

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "harness.h"

namespace {

const int FRAME = 256;

struct server_kind {
	const char *name;
	const char *path;
	bool chat;		/* logs in, logs, and ends with "/exit" */
};

const server_kind PROJECT = { "project", SERVER_BIN, true };
const server_kind FLOOR = { "floor", FLOOR_BIN, false };

struct run_result {
	double rate;		/* messages per second */
	double p50_us;
	double p99_us;
	double pss_kb;		/* per session */
	bool log_ok;
	std::string log_problem;
};

struct shared_state {
	const server_kind *kind;
	int port;
	int messages;
	pthread_barrier_t ready;	/* all logged in */
	pthread_barrier_t done;		/* all messages acknowledged */
	pthread_barrier_t measured;	/* memory read; sessions may end */
};

long long now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void die(const char *what)
{
	fprintf(stderr, "bench_chat: %s: %s\n", what, strerror(errno));
	exit(2);
}

int free_port(void)
{
	struct sockaddr_in addr = {};
	socklen_t len = sizeof(addr);
	int fd = socket(AF_INET, SOCK_STREAM, 0);

	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0 || bind(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0 ||
	    getsockname(fd, (struct sockaddr *)&addr, &len) < 0)
		die("free port");
	close(fd);
	return ntohs(addr.sin_port);
}

int connect_to(int port)
{
	struct sockaddr_in addr = {};
	int fd = socket(AF_INET, SOCK_STREAM, 0);

	addr.sin_family = AF_INET;
	addr.sin_port = htons((unsigned short)port);
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (fd < 0)
		die("socket");
	if (connect(fd, (struct sockaddr *)&addr, sizeof(addr)) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

void send_frame(int fd, const std::string &text)
{
	char frame[FRAME] = {};

	memcpy(frame, text.data(), std::min(text.size(), sizeof(frame)));
	if (send(fd, frame, sizeof(frame), MSG_NOSIGNAL) != FRAME)
		die("send");
}

void read_ack(int fd)
{
	char ack[3];
	size_t got = 0;

	while (got < sizeof(ack)) {
		ssize_t n = read(fd, ack + got, sizeof(ack) - got);

		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			die("no ACK");
		got += (size_t)n;
	}
}

/* The sessions of the server under test, ended ones included. */
std::vector<pid_t> sessions_of(pid_t server)
{
	std::vector<pid_t> pids;

	for (auto &kid : children_of(server))
		pids.push_back(kid.first);
	return pids;
}

long pss_kb(pid_t pid)
{
	std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
	std::string key;
	long kb;

	while (f >> key) {
		if (key == "Pss:" && f >> kb)
			return kb;
		f.ignore(1 << 20, '\n');
	}
	return 0;
}

std::string user(int k)
{
	return "b" + std::to_string(k);
}

void client(shared_state *st, int k, std::vector<long long> *lat)
{
	int fd = connect_to(st->port);

	if (fd < 0)
		die("connect");
	if (st->kind->chat)
		send_frame(fd, user(k) + "\n");
	lat->reserve((size_t)st->messages);
	pthread_barrier_wait(&st->ready);
	for (int i = 0; i < st->messages; i++) {
		long long t0 = now_ns();

		send_frame(fd, user(k) + " m" + std::to_string(i) + "\n");
		read_ack(fd);
		lat->push_back(now_ns() - t0);
	}
	pthread_barrier_wait(&st->done);
	pthread_barrier_wait(&st->measured);
	if (st->kind->chat) {
		char byte;

		send_frame(fd, "/exit\n");
		while (read(fd, &byte, 1) > 0)
			;
	}
	close(fd);
}

pid_t start_server(const server_kind *kind, const std::string &log, int *port)
{
	for (int attempt = 0; attempt < 20; attempt++) {
		*port = free_port();
		int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (out < 0)
			die("log file");
		pid_t pid = fork();
		if (pid == 0) {
			int in = open("/dev/null", O_RDONLY);

			dup2(in, 0);
			dup2(out, 1);
			execl(kind->path, kind->path,
			      std::to_string(*port).c_str(), (char *)NULL);
			_exit(127);
		}
		close(out);
		for (int i = 0; i < 2000; i++) {
			int fd = connect_to(*port);

			if (fd >= 0) {
				close(fd);
				return pid;
			}
			if (waitpid(pid, NULL, WNOHANG) == pid)
				break;
			usleep(1000);
		}
		kill(pid, SIGKILL);
		waitpid(pid, NULL, 0);
	}
	die("server does not start");
	return -1;
}

void wait_sessions_gone(pid_t server)
{
	for (int i = 0; i < 10000 && !sessions_of(server).empty(); i++)
		usleep(1000);
}

/* Every message must be in the log exactly once as a whole line, and
 * nothing else may be there but the logins and departures. */
bool check_log(const std::string &path, int clients, int messages,
	       std::string *problem)
{
	std::ifstream f(path, std::ios::binary);
	std::unordered_map<std::string, int> count;
	std::string line;
	long lines = 0;

	while (std::getline(f, line)) {
		count[line]++;
		lines++;
	}
	for (int k = 0; k < clients; k++) {
		std::vector<std::string> want = {
			"***" + user(k) + " connected.",
			"***" + user(k) + " disconnected.",
		};
		for (int i = 0; i < messages; i++)
			want.push_back(user(k) + ": " + user(k) + " m" +
				       std::to_string(i));
		for (const std::string &w : want) {
			if (count[w] != 1) {
				*problem = "\"" + w + "\" logged " +
					   std::to_string(count[w]) + " times";
				return false;
			}
		}
	}
	if (lines != (long)clients * (messages + 2)) {
		*problem = std::to_string(lines) + " lines in the log";
		return false;
	}
	return true;
}

run_result run(const server_kind *kind, int clients, int messages,
	       const std::string &log)
{
	shared_state st;
	std::vector<std::vector<long long>> lat((size_t)clients);
	std::vector<std::thread> threads;
	run_result r = {};

	st.kind = kind;
	st.messages = messages;
	pid_t server = start_server(kind, log, &st.port);
	wait_sessions_gone(server);
	pthread_barrier_init(&st.ready, NULL, (unsigned)clients + 1);
	pthread_barrier_init(&st.done, NULL, (unsigned)clients + 1);
	pthread_barrier_init(&st.measured, NULL, (unsigned)clients + 1);
	for (int k = 0; k < clients; k++)
		threads.emplace_back(client, &st, k, &lat[(size_t)k]);
	pthread_barrier_wait(&st.ready);
	long long start = now_ns();
	pthread_barrier_wait(&st.done);
	long long elapsed = now_ns() - start;

	std::vector<pid_t> sessions = sessions_of(server);
	long pss = 0;
	for (pid_t s : sessions)
		pss += pss_kb(s);
	r.pss_kb = sessions.empty() ? 0 : (double)pss / (double)sessions.size();
	pthread_barrier_wait(&st.measured);
	for (std::thread &t : threads)
		t.join();
	wait_sessions_gone(server);
	kill(server, SIGTERM);
	waitpid(server, NULL, 0);

	std::vector<long long> all;
	for (const auto &l : lat)
		all.insert(all.end(), l.begin(), l.end());
	std::sort(all.begin(), all.end());
	r.rate = (double)all.size() / ((double)elapsed / 1e9);
	r.p50_us = (double)all[all.size() / 2] / 1000.0;
	r.p99_us = (double)all[all.size() * 99 / 100] / 1000.0;
	r.log_ok = !kind->chat ||
		   check_log(log, clients, messages, &r.log_problem);
	pthread_barrier_destroy(&st.ready);
	pthread_barrier_destroy(&st.done);
	pthread_barrier_destroy(&st.measured);
	return r;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

}

int main(int argc, char **argv)
{
	int one = 20000;
	int many = 400;
	int rounds = 5;
	int opt;
	bool ok = true;
	char dir[] = "/tmp/bench_chat.XXXXXX";

	while ((opt = getopt(argc, argv, "m:M:r:")) != -1) {
		if (opt == 'm')
			one = atoi(optarg);
		else if (opt == 'M')
			many = atoi(optarg);
		else if (opt == 'r')
			rounds = atoi(optarg);
		else
			return 2;
	}
	if (one < 1 || many < 1 || rounds < 1)
		return 2;
	signal(SIGPIPE, SIG_IGN);
	if (!mkdtemp(dir))
		die("temporary directory");
	const std::string log = std::string(dir) + "/server.log";

	printf("%7s %9s %8s %10s %8s %8s %9s\n", "clients", "messages",
	       "server", "msgs/s", "p50 us", "p99 us", "PSS kB");
	for (int clients : { 1, 50 }) {
		int messages = clients == 1 ? one : many;
		std::vector<double> rate[2], p50[2], p99[2], pss[2];

		for (int round = 0; round < rounds; round++) {
			for (int s = 0; s < 2; s++) {
				const server_kind *kind = s ? &FLOOR : &PROJECT;
				run_result r = run(kind, clients, messages, log);

				printf("%7d %9d %8s %10.0f %8.1f %8.1f %9.1f\n",
				       clients, clients * messages, kind->name,
				       r.rate, r.p50_us, r.p99_us, r.pss_kb);
				if (!r.log_ok) {
					printf("log check FAILED: %s\n",
					       r.log_problem.c_str());
					ok = false;
				}
				rate[s].push_back(r.rate);
				p50[s].push_back(r.p50_us);
				p99[s].push_back(r.p99_us);
				pss[s].push_back(r.pss_kb);
			}
		}
		printf("-- %d client%s, median of %d rounds: project %.0f msgs/s "
		       "(p50 %.1f us, p99 %.1f us), floor %.0f msgs/s "
		       "(p50 %.1f us, p99 %.1f us)\n",
		       clients, clients == 1 ? "" : "s", rounds,
		       median(rate[0]), median(p50[0]), median(p99[0]),
		       median(rate[1]), median(p50[1]), median(p99[1]));
		/* Each round runs the two servers back to back, under the same
		 * background load: the ratio of a round is the fairer figure. */
		std::vector<double> ratio;
		for (int round = 0; round < rounds; round++)
			ratio.push_back(rate[0][(size_t)round] /
					rate[1][(size_t)round]);
		/* Background load only ever slows a round down: the best
		 * rounds are the other fair figure. */
		printf("-- throughput project/floor at %d: %.3f, median of the "
		       "rounds' ratios; %.3f, best against best "
		       "(target >= 0.9)\n",
		       clients, median(ratio),
		       *std::max_element(rate[0].begin(), rate[0].end()) /
			       *std::max_element(rate[1].begin(), rate[1].end()));
		printf("-- PSS per session project/floor at %d: %.1f/%.1f kB = "
		       "%.3f (target <= 1.25)\n",
		       clients, median(pss[0]), median(pss[1]),
		       median(pss[0]) / median(pss[1]));
	}
	printf("log check: %s\n", ok ? "every message logged exactly once, "
				       "as a whole line" : "FAILED");
	unlink(log.c_str());
	rmdir(dir);
	return ok ? 0 : 1;
}
