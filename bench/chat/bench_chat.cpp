/*
 * Load generator for the chat server. Runs N concurrent clients (threads
 * here), each logging in and then sending M frames, waiting for each
 * "ACK"; measures messages per second and the acknowledgement latency,
 * and checks that the server's log holds every message exactly once as a
 * whole line. The same load runs against the floor server (fork per
 * connection, "ACK" per frame, nothing else) and against the floor with a
 * log (one write of the frame's text per frame, before its "ACK"), and
 * the project is compared with both, along with the memory (PSS) of the
 * session processes. The project also runs with its JSON log (-j), which
 * is compared with its plain log.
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

#include "bench_harness.h"
#include "harness.h"

namespace {

struct server_kind {
	const char *name;
	const char *path;
	const char *arg;	/* after the port, or NULL */
	bool chat;		/* logs in, logs, and ends with "/exit" */
	const char *option;	/* before the port, or NULL */
};

const server_kind PROJECT = { "project", SERVER_BIN, NULL, true, NULL };
const server_kind FLOOR = { "floor", FLOOR_BIN, NULL, false, NULL };
const server_kind FLOOR_LOG = { "floor+log", FLOOR_BIN, "log", false, NULL };
const server_kind PROJECT_JSON = { "project-j", SERVER_BIN, NULL, true, "-j" };
const server_kind *const KINDS[] = { &PROJECT, &FLOOR, &FLOOR_LOG,
				     &PROJECT_JSON };
const int NKINDS = 4;
const int JSON = 3;		/* index of PROJECT_JSON in KINDS */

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

void send_one(int fd, const std::string &text)
{
	if (!send_frame(fd, text))
		die("send");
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
	int fd = connect_to(st->port, 20000);

	if (fd < 0)
		die("connect");
	if (st->kind->chat)
		send_one(fd, user(k) + "\n");
	lat->reserve((size_t)st->messages);
	pthread_barrier_wait(&st->ready);
	for (int i = 0; i < st->messages; i++) {
		long long t0 = now_ns();

		send_one(fd, user(k) + " m" + std::to_string(i) + "\n");
		if (!recv_ack(fd))
			die("no ACK");
		lat->push_back(now_ns() - t0);
	}
	pthread_barrier_wait(&st->done);
	pthread_barrier_wait(&st->measured);
	if (st->kind->chat) {
		char byte;

		send_one(fd, "/exit\n");
		while (read(fd, &byte, 1) > 0)
			;
	}
	close(fd);
}

void start(const server_kind *kind, server_run *srv)
{
	server_start how;

	how.path = kind->path;
	if (kind->arg)
		how.after = { kind->arg };
	if (kind->option)
		how.before = { kind->option };
	how.leak_checks = false;
	if (!start_server_as(srv, how))
		die("server does not start");
}

void wait_sessions_gone(pid_t server)
{
	for (int i = 0; i < 10000 && !sessions_of(server).empty(); i++)
		usleep(1000);
}

/* A JSON entry without what changes from run to run (time, process id,
 * peer port): from its kind on, the pid and the port left out. */
std::string json_core(const std::string &line)
{
	size_t kind = line.find("\"kind\":");
	size_t pid = line.find(",\"pid\":");
	size_t port = line.find(",\"port\":");
	size_t name = line.find(",\"name\":");

	if (kind == std::string::npos || pid == std::string::npos ||
	    port == std::string::npos || name == std::string::npos)
		return line;
	return line.substr(kind, pid - kind) +
	       line.substr(line.find(",\"peer\":"), port - line.find(",\"peer\":")) +
	       line.substr(name);
}

/* Every message must be in the log exactly once as a whole line, and
 * nothing else may be there but the logins and departures, and the
 * server's own lines. */
bool check_log(const std::string &path, int clients, int messages,
	       bool json, std::string *problem)
{
	std::ifstream f(path, std::ios::binary);
	std::unordered_map<std::string, int> count;
	std::string line;
	long lines = 0;

	while (std::getline(f, line)) {
		/* The server's own entries: its last line, and in the
		 * JSON log the first ("Listening.") too. */
		if (line == "Exiting Server." ||
		    (json && line.find("\"kind\":\"server\",") != std::string::npos))
			continue;
		count[json ? json_core(line) : line]++;
		lines++;
	}
	for (int k = 0; k < clients; k++) {
		const std::string who = "\"peer\":\"127.0.0.1\",\"name\":\"" +
					user(k) + "\"";
		std::vector<std::string> want = {
			"***" + user(k) + " connected.",
			"***" + user(k) + " disconnected.",
		};
		if (json)
			want = { "\"kind\":\"login\"," + who + "}",
				 "\"kind\":\"exit\"," + who + "}" };
		for (int i = 0; i < messages; i++)
			want.push_back(json ? "\"kind\":\"message\"," + who +
						      ",\"text\":\"" + user(k) +
						      " m" + std::to_string(i) +
						      "\\n\"}" :
					      user(k) + ": " + user(k) + " m" +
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

run_result run(const server_kind *kind, int clients, int messages)
{
	shared_state st;
	std::vector<std::vector<long long>> lat((size_t)clients);
	std::vector<std::thread> threads;
	run_result r = {};

	server_run srv;

	st.kind = kind;
	st.messages = messages;
	start(kind, &srv);
	st.port = srv.port;
	pid_t server = srv.pid;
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
	if (wait_exit(server, 10000) == -1)
		end_all();

	std::vector<long long> all;
	for (const auto &l : lat)
		all.insert(all.end(), l.begin(), l.end());
	std::sort(all.begin(), all.end());
	r.rate = (double)all.size() / ((double)elapsed / 1e9);
	r.p50_us = (double)all[all.size() / 2] / 1000.0;
	r.p99_us = (double)all[all.size() * 99 / 100] / 1000.0;
	r.log_ok = !kind->chat ||
		   check_log(srv.log, clients, messages, kind->option != NULL,
			     &r.log_problem);
	remove_server_files(&srv);
	pthread_barrier_destroy(&st.ready);
	pthread_barrier_destroy(&st.done);
	pthread_barrier_destroy(&st.measured);
	return r;
}

/* The server at index p against the one at index f, both ways: the
 * median of the rounds' ratios and the best round against the best. */
void compare(const std::vector<double> *rate, int p, int f, int clients,
	     double target)
{
	std::vector<double> ratio;

	/* Each round runs the servers back to back, under the same
	 * background load: the ratio of a round is the fairer figure. */
	for (size_t round = 0; round < rate[p].size(); round++)
		ratio.push_back(rate[p][round] / rate[f][round]);
	/* Background load only ever slows a round down: the best rounds are
	 * the other fair figure. */
	printf("-- throughput %s/%s at %d: %.3f, median of the rounds' "
	       "ratios; %.3f, best against best (target >= %.2f)\n",
	       KINDS[p]->name, KINDS[f]->name, clients, median(ratio),
	       *std::max_element(rate[p].begin(), rate[p].end()) /
		       *std::max_element(rate[f].begin(), rate[f].end()),
	       target);
}

}

int main(int argc, char **argv)
{
	int one = 20000;
	int many = 400;
	int rounds = 5;
	int opt;
	bool ok = true;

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

	printf("%7s %9s %9s %10s %8s %8s %9s\n", "clients", "messages",
	       "server", "msgs/s", "p50 us", "p99 us", "PSS kB");
	for (int clients : { 1, 50 }) {
		int messages = clients == 1 ? one : many;
		std::vector<double> rate[NKINDS], p50[NKINDS], p99[NKINDS],
			pss[NKINDS];

		for (int round = 0; round < rounds; round++) {
			for (int s = 0; s < NKINDS; s++) {
				const server_kind *kind = KINDS[s];
				run_result r = run(kind, clients, messages);

				printf("%7d %9d %9s %10.0f %8.1f %8.1f %9.1f\n",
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
		printf("-- %d client%s, median of %d rounds:", clients,
		       clients == 1 ? "" : "s", rounds);
		for (int s = 0; s < NKINDS; s++)
			printf("%s %s %.0f msgs/s (p50 %.1f us, p99 %.1f us)",
			       s ? "," : "", KINDS[s]->name, median(rate[s]),
			       median(p50[s]), median(p99[s]));
		printf("\n");
		compare(rate, 0, 1, clients, 0.9);
		/* What the server costs beyond the log write it must do. */
		compare(rate, 0, 2, clients, 0.97);
		/* What the JSON log costs beyond the plain one. */
		compare(rate, JSON, 0, clients, 0.95);
		/* The floor's memory against the project's, as the target
		 * is said (at least 0.95), and the other way round. */
		printf("-- PSS per session project/floor at %d: %.1f/%.1f kB = "
		       "%.3f; floor/project %.3f (target >= 0.95)\n",
		       clients, median(pss[0]), median(pss[1]),
		       median(pss[0]) / median(pss[1]),
		       median(pss[1]) / median(pss[0]));
	}
	printf("log check: %s\n", ok ? "every message logged exactly once, "
				       "as a whole line" : "FAILED");
	return ok ? 0 : 1;
}
