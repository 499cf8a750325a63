#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

/*
 * Three servers behind the real HAProxy, run with the configuration that
 * the project installs, as an operator runs them: clients from several
 * loopback addresses, whose real address and port each server's log must
 * show; a server killed while the others serve on.
 */
namespace {

/* haproxy where Debian puts it, or anywhere on PATH. */
std::string find_haproxy(void)
{
	const char *path = getenv("PATH");
	std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
	size_t at = 0;

	while (at <= dirs.size()) {
		size_t end = dirs.find(':', at);
		if (end == std::string::npos)
			end = dirs.size();
		std::string p = dirs.substr(at, end - at) + "/haproxy";
		if (end > at && access(p.c_str(), X_OK) == 0)
			return p;
		at = end + 1;
	}
	return "";
}

/* A client connection from the loopback address from, to port; its own
 * port in *local. -1 on failure. */
int connect_from(const std::string &from, int port, int *local)
{
	struct sockaddr_in src = {}, dst = {};
	struct timeval tv = { 5, 0 };
	socklen_t len = sizeof(src);
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

	if (fd < 0)
		return -1;
	src.sin_family = AF_INET;
	inet_pton(AF_INET, from.c_str(), &src.sin_addr);
	dst.sin_family = AF_INET;
	dst.sin_port = htons((unsigned short)port);
	dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
	setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
	if (bind(fd, (struct sockaddr *)&src, sizeof(src)) < 0 ||
	    connect(fd, (struct sockaddr *)&dst, sizeof(dst)) < 0 ||
	    getsockname(fd, (struct sockaddr *)&src, &len) < 0) {
		close(fd);
		return -1;
	}
	*local = ntohs(src.sin_port);
	return fd;
}

struct chat_client {
	std::string name;
	std::string from;
	int port;	/* its own */
	int fd;
	bool served;	/* logged in and acknowledged */
};

/* Logs in as name from the address from and sends one message; served
 * when its "ACK" came. */
chat_client chat_from(const std::string &from, const std::string &name, int port)
{
	chat_client c = { name, from, 0, -1, false };

	c.fd = connect_from(from, port, &c.port);
	if (c.fd < 0)
		return c;
	c.served = send_frame(c.fd, name + "\n") &&
		   send_frame(c.fd, "hello from " + name + "\n") && recv_ack(c.fd);
	return c;
}

/* The end of c's JSON entries: its real address and port, its name. */
std::string who(const chat_client &c)
{
	return "\"peer\":\"" + c.from + "\",\"port\":" + std::to_string(c.port) +
	       ",\"name\":\"" + c.name + "\"}";
}

/* The index of the server whose log holds c's login entry, waiting at
 * most timeout_ms; -1 when none does. */
int server_of(const std::vector<server_run> &servers, const chat_client &c,
	      int timeout_ms)
{
	long long end = now_ms() + timeout_ms;

	do {
		for (size_t i = 0; i < servers.size(); i++) {
			std::string log = read_file(servers[i].log);
			for (size_t at = log.find(who(c)); at != std::string::npos;
			     at = log.find(who(c), at + 1)) {
				size_t line = log.rfind('\n', at);
				line = line == std::string::npos ? 0 : line + 1;
				if (log.substr(line, at - line).find("\"kind\":\"login\"") !=
				    std::string::npos)
					return (int)i;
			}
		}
		if (now_ms() >= end)
			break;
		usleep(20 * 1000);
	} while (true);
	return -1;
}

class Haproxy : public ::testing::Test {
protected:
	void TearDown() override
	{
		for (const chat_client &c : clients)
			if (c.fd >= 0)
				close(c.fd);
		end_all();
		for (const server_run &s : servers)
			remove_server_files(&s);
		if (!hap_log.empty())
			unlink(hap_log.c_str());
	}

	std::vector<server_run> servers;
	std::vector<chat_client> clients;
	std::string hap_log;
};

TEST_F(Haproxy, ThreeServersSeeTheirClientsAndOutliveOne)
{
	std::string haproxy = find_haproxy();
	if (haproxy.empty())
		GTEST_SKIP() << "haproxy is not installed";

	/* A limit of 2 per address: 9 clients on 3 servers, all through one
	 * balancer address, are 3 a server, which only the clients' own
	 * addresses let in. */
	for (int i = 0; i < 3; i++) {
		server_run s;
		server_start how;

		how.before = { "-j", "--proxy-protocol", "--max-per-address=2",
			       "--proxy-from=127.0.0.1" };
		how.leak_checks = false;
		ASSERT_TRUE(start_server_as(&s, how));
		servers.push_back(s);
	}
	/* The port chosen may be taken before HAProxy binds it: then it
	 * ends at once, and another is tried. */
	int port = 0;
	hap_log = temp_file();
	for (int attempt = 0; attempt < 5 && !port; attempt++) {
		int p = free_port();
		int out = open(hap_log.c_str(), O_WRONLY | O_APPEND);
		int in = open("/dev/null", O_RDONLY);
		pid_t hap = spawn(haproxy, { "-db", "-f", HAPROXY_CFG }, in, out, out,
				  NULL,
				  { "CHATKIT_LISTEN=127.0.0.1:" + std::to_string(p),
				    "CHATKIT_SERVER1=127.0.0.1:" + std::to_string(servers[0].port),
				    "CHATKIT_SERVER2=127.0.0.1:" + std::to_string(servers[1].port),
				    "CHATKIT_SERVER3=127.0.0.1:" + std::to_string(servers[2].port) });
		close(in);
		close(out);
		ASSERT_GT(hap, 0);
		long long end = now_ms() + 10000;
		while (!is_listening(hap, p) && now_ms() < end &&
		       wait_exit(hap, 20) == -1)
			;
		if (is_listening(hap, p))
			port = p;
	}
	ASSERT_NE(port, 0) << read_file(hap_log);

	/* Nine clients, each from an address of its own. */
	std::vector<int> per_server(3);
	for (int k = 0; k < 9; k++) {
		clients.push_back(chat_from("127.0.0." + std::to_string(2 + k),
					    "c" + std::to_string(k), port));
		const chat_client &c = clients.back();
		ASSERT_TRUE(c.served) << c.name;
		int at = server_of(servers, c, 5000);
		ASSERT_GE(at, 0) << c.name << " is in no log with " << who(c);
		per_server[(size_t)at]++;
	}
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(per_server[(size_t)i], 3) << "server " << i;

	/* Seven from one address: each server takes two of them, the
	 * seventh is over the limit wherever it lands, and is logged with
	 * its own address. */
	int served = 0;
	for (int k = 0; k < 7; k++) {
		clients.push_back(chat_from("127.0.0.200", "same" + std::to_string(k),
					    port));
		served += clients.back().served;
	}
	EXPECT_EQ(served, 6);
	bool refusal = false;
	long long end = now_ms() + 5000;
	while (!refusal && now_ms() < end) {
		for (const server_run &s : servers)
			refusal = refusal ||
				  read_file(s.log).find("\"kind\":\"refused\"") != std::string::npos;
		usleep(20 * 1000);
	}
	int refusals = 0;
	for (const server_run &s : servers) {
		std::string log = read_file(s.log);
		for (size_t at = log.find("\"kind\":\"refused\""); at != std::string::npos;
		     at = log.find("\"kind\":\"refused\"", at + 1)) {
			refusals++;
			std::string line = log.substr(at, log.find('\n', at) - at);
			EXPECT_NE(line.find("\"peer\":\"127.0.0.200\""), std::string::npos) << line;
			EXPECT_NE(line.find("\"limit\":\"max-per-address\",\"max\":2"),
				  std::string::npos) << line;
		}
	}
	EXPECT_EQ(refusals, 1);

	/* The first server dies: its clients' connections end, and new
	 * clients are all served by the other two. */
	kill(servers[0].pid, SIGKILL);
	ASSERT_NE(wait_exit(servers[0].pid, 5000), -1);
	for (chat_client &c : clients) {
		if (!c.served || server_of(servers, c, 0) != 0)
			continue;
		bool ended = false;
		recv_to_eof(c.fd, 5000, &ended);
		EXPECT_TRUE(ended) << c.name << " still connected to a dead server";
	}
	for (int k = 0; k < 6; k++) {
		clients.push_back(chat_from("127.0.1." + std::to_string(2 + k),
					    "after" + std::to_string(k), port));
		const chat_client &c = clients.back();
		ASSERT_TRUE(c.served) << c.name;
		int at = server_of(servers, c, 5000);
		EXPECT_TRUE(at == 1 || at == 2) << c.name << " on server " << at;
	}

	/* HAProxy's health checks (LOCAL headers) leave no trace in the
	 * logs, and no header was ever refused. */
	for (size_t i = 1; i < servers.size(); i++)
		EXPECT_EQ(read_file(servers[i].log).find("proxy-protocol"),
			  std::string::npos);
}

}
