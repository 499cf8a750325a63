/*
 * The chat behind HAProxy, measured. Two figures:
 *
 * 1. Messages per second of the same clients (threads, each logging in
 *    and then sending frames one at a time, waiting for each "ACK") to one
 *    server directly, and through haproxy, run with the shipped
 *    configuration, to three servers with --proxy-protocol.
 * 2. Connection set-up: connections made one after another, each a
 *    connect, the login frame, one message and its "ACK", "/exit" and the
 *    server's close, against one server with --proxy-protocol (each
 *    connection led by a version 2 header, as HAProxy sends it) and the
 *    same server without it.
 *
 * Rounds run both sides back to back, so that a round's ratio shares its
 * background load; the median of the rounds' ratios is the figure.
 *
 *   bench_proxy [-c clients] [-m messages per client] [-n connections]
 *               [-r rounds]
 */

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "bench_harness.h"
#include "harness.h"

namespace {

const std::string V2_HEAD = std::string("\r\n\r\n\0\r\nQUIT\n", 12) +
			    std::string("\x21\x11\x00\x0c", 4) +
			    std::string("\xc0\x00\x02\x07\x0a\x00\x00\x01\xc7\x44\x1f\x90", 12);

double now_s(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

[[noreturn]] void die(const char *what)
{
	fprintf(stderr, "bench_proxy: %s\n", what);
	end_all();
	exit(2);
}

std::string find_haproxy(void)
{
	for (const char *p : { "/usr/sbin/haproxy", "/usr/bin/haproxy", "/sbin/haproxy",
			       "/usr/local/sbin/haproxy" })
		if (access(p, X_OK) == 0)
			return p;
	return "";
}

server_run start(const std::vector<std::string> &options)
{
	server_run s;
	server_start how;

	how.before = options;
	how.leak_checks = false;
	if (!start_server_as(&s, how))
		die("a server does not start");
	return s;
}

void stop(server_run *s)
{
	kill(s->pid, SIGTERM);
	if (wait_exit(s->pid, 10000) == -1)
		die("a server does not stop");
	remove_server_files(s);
}

/* One client: logs in, sends messages frames each waiting for its "ACK",
 * then "/exit". */
void client(int port, int k, int messages, bool *ok)
{
	int fd = connect_to(port, 20000);

	*ok = fd >= 0 && send_frame(fd, "b" + std::to_string(k) + "\n");
	for (int i = 0; *ok && i < messages; i++)
		*ok = send_frame(fd, "m" + std::to_string(i) + "\n") && recv_ack(fd);
	if (fd >= 0) {
		send_frame(fd, "/exit\n");
		recv_to_eof(fd, 5000);
		close(fd);
	}
}

/* Messages per second of clients clients at port. */
double throughput(int port, int clients, int messages)
{
	std::vector<std::thread> threads;
	std::vector<char> ok((size_t)clients);
	double t0 = now_s();

	for (int k = 0; k < clients; k++)
		threads.emplace_back([=, &ok] {
			bool good;
			client(port, k, messages, &good);
			ok[(size_t)k] = good;
		});
	for (std::thread &t : threads)
		t.join();
	double t = now_s() - t0;
	for (char good : ok)
		if (!good)
			die("a client was not served");
	return (double)clients * messages / t;
}

/* Connections per second, one after another, each led by head. */
double setups(int port, int connections, const std::string &head)
{
	double t0 = now_s();

	for (int i = 0; i < connections; i++)
		if (!chat_visit(NULL, port, head, true))
			die("a connection was not served");
	return connections / (now_s() - t0);
}

}

int main(int argc, char **argv)
{
	int clients = 50;
	int messages = 400;
	int connections = 2000;
	int rounds = 5;
	int opt;

	while ((opt = getopt(argc, argv, "c:m:n:r:")) != -1) {
		if (opt == 'c')
			clients = atoi(optarg);
		else if (opt == 'm')
			messages = atoi(optarg);
		else if (opt == 'n')
			connections = atoi(optarg);
		else if (opt == 'r')
			rounds = atoi(optarg);
		else
			return 2;
	}
	if (clients < 1 || messages < 1 || connections < 1 || rounds < 1)
		return 2;
	signal(SIGPIPE, SIG_IGN);
	std::string haproxy = find_haproxy();
	std::vector<double> direct, balanced, ratio;

	if (haproxy.empty()) {
		printf("haproxy is not installed: the run through the balancer is left out\n");
	} else {
		for (int round = 0; round < rounds; round++) {
			server_run one = start({});
			double d = throughput(one.port, clients, messages);
			stop(&one);

			std::vector<server_run> three;
			for (int i = 0; i < 3; i++)
				three.push_back(start({ "--proxy-protocol" }));
			int port = free_port();
			int null_fd = open("/dev/null", O_RDWR);
			pid_t hap = spawn(haproxy, { "-db", "-f", HAPROXY_CFG }, null_fd,
					  null_fd, null_fd, NULL,
					  { "CHATKIT_LISTEN=127.0.0.1:" + std::to_string(port),
					    "CHATKIT_SERVER1=127.0.0.1:" + std::to_string(three[0].port),
					    "CHATKIT_SERVER2=127.0.0.1:" + std::to_string(three[1].port),
					    "CHATKIT_SERVER3=127.0.0.1:" + std::to_string(three[2].port) });
			close(null_fd);
			for (int i = 0; i < 500 && !is_listening(hap, port); i++)
				usleep(10000);
			if (!is_listening(hap, port))
				die("haproxy does not listen");
			double b = throughput(port, clients, messages);
			kill(-hap, SIGTERM);
			wait_exit(hap, 5000);
			for (server_run &s : three)
				stop(&s);
			printf("round %d: %d clients x %d messages: one server direct %.0f msgs/s, "
			       "haproxy to three %.0f msgs/s, %.3f\n",
			       round + 1, clients, messages, d, b, b / d);
			fflush(stdout);
			direct.push_back(d);
			balanced.push_back(b);
			ratio.push_back(b / d);
		}
		printf("-- throughput, median of %d rounds: direct %.0f, through haproxy %.0f "
		       "msgs/s; ratio %.3f (median of the rounds' ratios)\n",
		       rounds, median(direct), median(balanced), median(ratio));
	}

	std::vector<double> with, without, cost;
	for (int round = 0; round < rounds; round++) {
		server_run plain = start({});
		double a = setups(plain.port, connections, "");
		stop(&plain);
		server_run proxied = start({ "--proxy-protocol" });
		double b = setups(proxied.port, connections, V2_HEAD);
		stop(&proxied);
		printf("round %d: %d connections: without %.0f/s, with --proxy-protocol %.0f/s, "
		       "%.3f\n", round + 1, connections, a, b, b / a);
		fflush(stdout);
		without.push_back(a);
		with.push_back(b);
		cost.push_back(b / a);
	}
	printf("-- connection set-up, median of %d rounds: without %.0f/s, with "
	       "--proxy-protocol %.0f/s; ratio %.3f (goal >= 0.95)\n",
	       rounds, median(without), median(with), median(cost));
	end_all();
	return 0;
}
