#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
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

/* What the stats socket at path answers command with; empty when it
 * cannot be reached. */
std::string stats_command(const std::string &path, const std::string &command)
{
	struct sockaddr_un addr = {};
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	std::string got;

	if (fd < 0 || path.size() >= sizeof(addr.sun_path))
		return "";
	addr.sun_family = AF_UNIX;
	memcpy(addr.sun_path, path.c_str(), path.size());
	if (connect(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0 &&
	    send_all(fd, command + "\n"))
		got = recv_to_eof(fd, 5000);
	close(fd);
	return got;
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
		if (!stats.empty())
			unlink(stats.c_str());
	}

	/* Starts a server with options (its log to console when not NULL)
	 * and keeps it in servers. */
	bool add_server(const std::vector<std::string> &options,
			const char *console = NULL)
	{
		server_run s;
		server_start how;

		how.before = options;
		how.leak_checks = false;
		how.console = console;
		if (!start_server_as(&s, how))
			return false;
		servers.push_back(s);
		return true;
	}

	/* Starts HAProxy with the installed configuration in front of the
	 * servers (the first three; a missing one is a closed port, which
	 * HAProxy has found down on return), its
	 * stats socket at stats, env added; the port where clients connect,
	 * on IPv6 and IPv4 where the host has IPv6, or 0. The port chosen
	 * may be taken before HAProxy binds it: then it ends at once, and
	 * another is tried. */
	int start_haproxy(const std::vector<std::string> &env = {})
	{
		std::string haproxy = find_haproxy();

		hap_log = temp_file();
		stats = temp_file();
		unlink(stats.c_str());
		for (int attempt = 0; attempt < 5; attempt++) {
			int p = free_port();
			int out = open(hap_log.c_str(), O_WRONLY | O_APPEND);
			int in = open("/dev/null", O_RDONLY);
			std::vector<std::string> all = {
				"CHATKIT_LISTEN=" + std::string(have_ipv6_loopback() ? ":::" : "127.0.0.1:") +
					std::to_string(p),
				"CHATKIT_HAPROXY_STATS=" + stats,
			};
			for (size_t i = 0; i < 3; i++)
				all.push_back("CHATKIT_SERVER" + std::to_string(i + 1) + "=127.0.0.1:" +
					      std::to_string(i < servers.size() ? servers[i].port : 1));
			all.insert(all.end(), env.begin(), env.end());
			pid_t hap = spawn(haproxy, { "-db", "-f", HAPROXY_CFG }, in, out, out,
					  NULL, all);
			close(in);
			close(out);
			if (hap <= 0)
				return 0;
			long long end = now_ms() + 10000;
			while (!is_listening(hap, p) && now_ms() < end &&
			       wait_exit(hap, 20) == -1)
				;
			if (!is_listening(hap, p))
				continue;
			/* Until its checks have found the missing servers down,
			 * HAProxy sends clients there and tries again. */
			for (size_t i = servers.size(); i < 3; i++)
				if (!server_state_is("chat" + std::to_string(i + 1), 0, 10000))
					return 0;
			return p;
		}
		return 0;
	}

	/* Waits at most timeout_ms until HAProxy's stats show the server
	 * named name in the operational state state (0 down, 2 up). */
	bool server_state_is(const std::string &name, int state, int timeout_ms)
	{
		long long end = now_ms() + timeout_ms;

		do {
			std::istringstream lines(stats_command(stats, "show servers state chat_servers"));
			std::string line;
			while (std::getline(lines, line)) {
				std::istringstream f(line);
				std::string be_id, be_name, srv_id, srv_name, addr;
				int op = -1;
				if (f >> be_id >> be_name >> srv_id >> srv_name >> addr >> op &&
				    srv_name == name && op == state)
					return true;
			}
			usleep(100 * 1000);
		} while (now_ms() < end);
		return false;
	}

	std::vector<server_run> servers;
	std::vector<chat_client> clients;
	std::string hap_log;
	std::string stats;
};

TEST_F(Haproxy, ThreeServersSeeTheirClientsAndOutliveOne)
{
	std::string haproxy = find_haproxy();
	if (haproxy.empty())
		GTEST_SKIP() << "haproxy is not installed";

	/* A limit of 2 per address: 9 clients on 3 servers, all through one
	 * balancer address, are 3 a server, which only the clients' own
	 * addresses let in. */
	for (int i = 0; i < 3; i++)
		ASSERT_TRUE(add_server({ "-j", "--proxy-protocol", "--max-per-address=2",
					 "--proxy-from=127.0.0.1" }));
	int port = start_haproxy();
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

/* A flood from one client address is refused by HAProxy itself: past
 * the connections a source may hold, no server sees one more, and
 * another client is served meanwhile. */
TEST_F(Haproxy, FloodFromOneSourceIsRefusedBeforeAnyFork)
{
	if (find_haproxy().empty())
		GTEST_SKIP() << "haproxy is not installed";
	const int allowed = 4;
	const int flood = 30;

	for (int i = 0; i < 2; i++)
		ASSERT_TRUE(add_server({ "-j", "--proxy-protocol", "--proxy-from=127.0.0.1" }));
	int port = start_haproxy({ "CHATKIT_SOURCE_CONNS=" + std::to_string(allowed) });
	ASSERT_NE(port, 0) << read_file(hap_log);
	int turned = 0;
	for (int k = 0; k < flood; k++) {
		int local = 0;
		int fd = connect_from("127.0.0.50", port, &local);

		ASSERT_GE(fd, 0);
		clients.push_back({ "silent", "127.0.0.50", local, fd, false });
	}
	for (chat_client &c : clients) {
		bool ended = false;

		recv_to_eof(c.fd, 300, &ended);
		turned += ended;
	}
	EXPECT_EQ(turned, flood - allowed);
	/* The servers hold the sessions of those let through, and no other
	 * (a health check's session lasts a moment: the fewest seen). */
	size_t fewest = (size_t)-1;
	for (int look = 0; look < 10; look++) {
		size_t now = children_of(servers[0].pid).size() +
			     children_of(servers[1].pid).size();
		fewest = now < fewest ? now : fewest;
		usleep(50 * 1000);
	}
	EXPECT_EQ(fewest, (size_t)allowed);
	clients.push_back(chat_from("127.0.0.51", "other", port));
	EXPECT_TRUE(clients.back().served);
}

/* A server whose log cannot be written fails its checks and takes no
 * client; a server drained through the stats socket takes no new client
 * while its own go on; the real client reaches HAProxy over IPv6. */
TEST_F(Haproxy, BrokenLogAndDrainedServersTakeNoNewClient)
{
	if (find_haproxy().empty())
		GTEST_SKIP() << "haproxy is not installed";
	ASSERT_TRUE(add_server({ "-j", "--proxy-protocol" }, "/dev/full"));
	ASSERT_TRUE(add_server({ "-j", "--proxy-protocol" }));
	ASSERT_TRUE(add_server({ "-j", "--proxy-protocol" }));
	int port = start_haproxy();
	ASSERT_NE(port, 0) << read_file(hap_log);
	ASSERT_TRUE(server_state_is("chat1", 0, 10000)) << read_file(hap_log);
	ASSERT_TRUE(server_state_is("chat2", 2, 10000)) << read_file(hap_log);
	for (int k = 0; k < 10; k++) {
		clients.push_back(chat_from("127.0.2." + std::to_string(2 + k),
					    "u" + std::to_string(k), port));
		EXPECT_TRUE(clients.back().served) << k;
	}
	EXPECT_EQ(children_of(servers[0].pid).size(), 0u);

	EXPECT_EQ(stats_command(stats, "set server chat_servers/chat2 state drain"), "\n");
	std::vector<size_t> on_two;
	for (size_t i = 0; i < clients.size(); i++)
		if (server_of(servers, clients[i], 2000) == 1)
			on_two.push_back(i);
	ASSERT_FALSE(on_two.empty());
	for (int k = 0; k < 6; k++) {
		clients.push_back(chat_from("127.0.3." + std::to_string(2 + k),
					    "d" + std::to_string(k), port));
		EXPECT_TRUE(clients.back().served) << k;
		EXPECT_EQ(server_of(servers, clients.back(), 5000), 2) << k;
	}
	for (size_t i : on_two) {
		EXPECT_TRUE(send_frame(clients[i].fd, "still here\n") &&
			    recv_ack(clients[i].fd))
			<< clients[i].name;
	}

	if (!have_ipv6_loopback())
		return;
	client_run c = {};
	ASSERT_TRUE(start_client(&c, { "-l", "::1", std::to_string(port) }));
	ASSERT_EQ(write(c.in, "six\nhi\n/exit\n", 14), 14);
	close(c.in);
	int status = wait_exit(c.pid, 5000);
	drain_output(&c, 5000);
	close(c.out);
	unlink(c.err.c_str());
	EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
	std::string six = "\"peer\":\"::1\",";
	EXPECT_NE(wait_file_has(servers[2].log, "\"name\":\"six\"", 5000).find(six),
		  std::string::npos);
}

/* A user who leaves with /exit and comes back at once through the
 * balancer, a hundred times, under --max-per-address=1: never refused. */
TEST_F(Haproxy, BackInAtOnce)
{
	if (find_haproxy().empty())
		GTEST_SKIP() << "haproxy is not installed";
	const int rounds = 100;

	ASSERT_TRUE(add_server({ "--proxy-protocol", "--max-per-address=1" }));
	/* A hundred connections in some seconds from one address are past
	 * the recipe's rate for a source. */
	int port = start_haproxy({ "CHATKIT_SOURCE_RATE=1000" });
	ASSERT_NE(port, 0) << read_file(hap_log);
	for (int i = 0; i < rounds; i++) {
		client_run c = {};

		ASSERT_TRUE(start_client(&c, { "-l", "127.0.0.1", std::to_string(port) }));
		ASSERT_EQ(write(c.in, "bob\n/exit\n", 10), 10);
		close(c.in);
		int status = wait_exit(c.pid, 5000);
		drain_output(&c, 5000);
		close(c.out);
		EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
			<< i << ": " << c.seen << read_file(c.err);
		unlink(c.err.c_str());
	}
	std::string want;
	for (int i = 0; i < rounds; i++)
		want += "***bob connected.\n***bob disconnected.\n";
	EXPECT_EQ(wait_file(servers[0].log, want, 5000), want);
}

}
