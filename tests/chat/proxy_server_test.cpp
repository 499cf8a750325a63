#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

/*
 * The server with --proxy-protocol, driven by hand as a balancer drives
 * it: headers of both versions whole, in pieces and with the client's
 * bytes behind them, health checks, and what must be refused. Each case
 * gives the log the server must write, "{port}" standing for the port of
 * the test's own connection (the balancer's side).
 */
namespace {

// The length has to be given: the fifth byte is a NUL, and a string built from the literal alone
// would stop after four bytes. V2 and V2_LOCAL are built from this constant, so it must stay above
// them.
const std::string SIG("\r\n\r\n\0\r\nQUIT\n", 12);

// Takes ints because values such as 0xc7 in a braced list would be a narrowing error for char.
// Zero bytes are kept.
std::string bytes(std::initializer_list<int> list)
{
	std::string s;
	for (int b : list)
		s += (char)b;
	return s;
}

/* PROXY TCP4 from 192.0.2.7:51012, both versions. */
const std::string V1 = "PROXY TCP4 192.0.2.7 10.0.0.1 51012 8080\r\n";
// The length 12 covers two 4-byte addresses and two 2-byte ports, high byte first: 0xc7 * 256 +
// 0x44 = 51012 and 0x1f90 = 8080. These are the same client and ports as in V1, so both versions
// can share an expected log.
const std::string V2 = SIG + bytes({ 0x21, 0x11, 0, 12, 192, 0, 2, 7, 10, 0, 0, 1,
				     0xc7, 0x44, 0x1f, 0x90 });
// Length 0: the header is its 16 fixed bytes and names no client.
const std::string V2_LOCAL = SIG + bytes({ 0x20, 0x00, 0, 0 });

/* V2 with TLVs of tlv_bytes bytes after its addresses: a unique ID, then
 * one of the types kept for private use holding the rest. */
std::string v2_with_tlvs(int tlv_bytes)
{
	const std::string id = "unique-id-0001";
	int rest = tlv_bytes - 3 - (int)id.size() - 3;
	int length = 12 + tlv_bytes;

	return SIG + bytes({ 0x21, 0x11, length >> 8, length & 0xff }) +
	       V2.substr(16) + bytes({ 0x05, 0, (int)id.size() }) + id +
	       bytes({ 0xe0, rest >> 8, rest & 0xff }) + std::string((size_t)rest, 'T');
}

struct proxy_case {
	const char *what;
	std::vector<std::string> options;
	std::vector<std::string> pieces;	/* written 20 ms apart */
	std::string reply;			/* all the server sends */
	std::string log;
	bool hold = false;			/* keep writing open: the
						 * server must end it */
	const char *console = NULL;		/* the server's log instead
						 * of a file (then unread) */
};

std::string json_login(const std::string &peer, const std::string &name)
{
	return "\"kind\":\"login\",\"pid\":PID,\"peer\":\"" + peer + "\",\"port\":" +
	       (peer == "127.0.0.1" ? std::string("{port}") : std::string("51012")) +
	       ",\"name\":\"" + name + "\"}";
}

std::vector<proxy_case> cases(void)
{
	const std::string alice = frame("alice\n") + frame("hi\n") + frame("/exit\n");

	return {
		{ "v1 and the chat in one write", { "--proxy-protocol" },
		  { V1 + alice }, "ACK", "***alice connected.\nalice: hi\n***alice disconnected.\n" },
		{ "v2 and the chat in one write", { "--proxy-protocol" },
		  { V2 + alice }, "ACK", "***alice connected.\nalice: hi\n***alice disconnected.\n" },
		{ "v2 a byte at a time", { "--proxy-protocol" },
		  { V2.substr(0, 1), V2.substr(1, 12), V2.substr(13, 1), V2.substr(14, 5),
		    V2.substr(19) + frame("alice\n").substr(0, 100),
		    frame("alice\n").substr(100) + frame("/exit\n") },
		  "", "***alice connected.\n***alice disconnected.\n" },
		{ "v2 TLVs that take two reads", { "--proxy-protocol" },
		  { v2_with_tlvs(40).substr(0, 35),
		    v2_with_tlvs(40).substr(35) + frame("alice\n") + frame("/exit\n") },
		  "", "***alice connected.\n***alice disconnected.\n" },
		{ "v2 TLVs past what the parser looks at, in three reads",
		  { "-j", "--proxy-protocol" },
		  { v2_with_tlvs(700).substr(0, 100), v2_with_tlvs(700).substr(100, 400),
		    v2_with_tlvs(700).substr(500) + frame("alice\n") },
		  "", json_login("192.0.2.7", "alice") },
		{ "v1 an address of 45 characters", { "-j", "--proxy-protocol" },
		  { "PROXY TCP6 ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255 ::1 51012 8080\r\n" +
		    frame("alice\n") },
		  "", json_login("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "alice") },
		{ "v1 the client's address in the JSON log", { "-j", "--proxy-protocol" },
		  { V1.substr(0, 20), V1.substr(20) + frame("alice\n") }, "",
		  json_login("192.0.2.7", "alice") },
		{ "v2 the client's address in the JSON log", { "-j", "--proxy-protocol" },
		  { V2 + frame("alice\n") }, "", json_login("192.0.2.7", "alice") },
		{ "UNKNOWN: the balancer's own address", { "-j", "--proxy-protocol" },
		  { "PROXY UNKNOWN\r\n" + frame("bob\n") }, "", json_login("127.0.0.1", "bob") },
		{ "a health check: LOCAL, answered, nothing logged", { "--proxy-protocol" },
		  { V2_LOCAL }, "chatkit up\n", "" },
		{ "a health check of a server whose log fails: not answered",
		  { "-j", "--proxy-protocol" }, { V2_LOCAL }, "", "", false, "/dev/full" },
		{ "a connection that says nothing", { "--proxy-protocol" }, {}, "", "" },
		{ "a connection that says nothing until the login timeout",
		  { "--proxy-protocol", "-t", "1" }, {}, "",
		  "Refused 127.0.0.1 port {port}: proxy-protocol, nothing sent in time.\n",
		  true },
		{ "a client without a header", { "--proxy-protocol" },
		  { frame("alice\n") }, "",
		  "Refused 127.0.0.1 port {port}: proxy-protocol, bad signature.\n" },
		{ "junk before the CRLF", { "--proxy-protocol" },
		  { "PROXY TCP4 192.0.2.7 10.0.0.1 51012 8080 junk\r\n" + frame("alice\n") }, "",
		  "Refused 127.0.0.1 port {port}: proxy-protocol, bytes after the last field.\n" },
		{ "a v2 length short of its addresses", { "-j", "--proxy-protocol" },
		  { SIG + bytes({ 0x21, 0x21, 0, 12 }) + std::string(12, 'x') }, "",
		  "\"kind\":\"refused\",\"pid\":PID,\"peer\":\"127.0.0.1\",\"port\":{port},"
		  "\"limit\":\"proxy-protocol\",\"reason\":\"length too short for the addresses\"}" },
		{ "a header cut short", { "--proxy-protocol" }, { V1.substr(0, 30) }, "",
		  "Refused 127.0.0.1 port {port}: proxy-protocol, connection ended inside the header.\n" },
		{ "a header late", { "--proxy-protocol", "-t", "1" }, { "PROXY " }, "",
		  "Refused 127.0.0.1 port {port}: proxy-protocol, header not whole in time.\n",
		  true },
		{ "a peer outside --proxy-from", { "--proxy-protocol", "--proxy-from=10.0.0.0/8",
		  "--proxy-from=::2" }, { V1 + frame("alice\n") }, "",
		  "Refused 127.0.0.1 port {port}: proxy-from.\n" },
		{ "a peer inside --proxy-from", { "--proxy-protocol", "--proxy-from=10.0.0.0/8",
		  "--proxy-from=127.0.0.0/8" }, { V1 + frame("alice\n") }, "",
		  "***alice connected.\n***alice disconnected.\n" },
		{ "without the option a header is only bytes", {},
		  { frame(V1 + "alice\n") }, "",
		  "***PROXY TCP4 192.0.2.7 10.0.0.1 51012 8080^M^Jalice connected.\n"
		  "***PROXY TCP4 192.0.2.7 10.0.0.1 51012 8080^M^Jalice disconnected.\n" },
	};
}

std::string with_port(std::string text, int port)
{
	// Only the first placeholder is replaced, and no row has more than one. Text without it comes
	// back unchanged.
	size_t at = text.find("{port}");
	if (at != std::string::npos)
		text.replace(at, 6, std::to_string(port));
	return text;
}

/* The JSON entry of a log, without its time and process id. */
std::string json_entry(const std::string &log)
{
	size_t kind = log.find("\"kind\":\"login\"");
	if (kind == std::string::npos)
		kind = log.find("\"kind\":\"refused\"");
	// With neither kind in the log yet, the whole text is returned; it differs from the wanted
	// entry, so the caller goes on polling.
	if (kind == std::string::npos)
		return log;
	// The number after "pid" differs from run to run, so it alone is replaced: "pid":812,"peer"
	// becomes "pid":PID,"peer".
	size_t pid = log.find("\"pid\":", kind);
	size_t after = log.find(',', pid);
	size_t end = log.find('\n', kind);
	return log.substr(kind, pid - kind) + "\"pid\":PID" +
	       log.substr(after, end - after);
}

TEST(ProxyServer, Table)
{
	for (const proxy_case &c : cases()) {
		SCOPED_TRACE(c.what);
		server_run srv;
		server_start how;

		how.before = c.options;
		how.leak_checks = false;
		how.console = c.console;
		ASSERT_TRUE(start_server_as(&srv, how));
		int fd = connect_to(srv.port, 5000);
		ASSERT_GE(fd, 0);
		struct sockaddr_in me = {};
		socklen_t len = sizeof(me);
		getsockname(fd, (struct sockaddr *)&me, &len);
		int port = ntohs(me.sin_port);

		for (const std::string &piece : c.pieces) {
			ASSERT_TRUE(send_all(fd, piece));
			usleep(20 * 1000);
		}
		bool json = c.options.size() && c.options[0] == "-j";
		std::string want = with_port(c.log, port);
		if (!c.hold)
			shutdown(fd, SHUT_WR);
		bool ended = false;
		std::string reply = recv_to_eof(fd, 5000, &ended);
		EXPECT_TRUE(ended);
		EXPECT_EQ(reply, c.reply);
		close(fd);
		std::string log;
		if (c.console) {
			/* The log goes nowhere that can be read. */
		} else if (json) {
			long long end = now_ms() + 5000;
			while (json_entry(log = read_file(srv.log)) != want && now_ms() < end)
				usleep(10 * 1000);
			EXPECT_EQ(json_entry(log), want) << log;
		} else if (want.empty()) {
			/* Nothing must come of it, even once the server has
			 * stopped and its sessions are gone. */
			kill(srv.pid, SIGTERM);
			EXPECT_NE(wait_exit(srv.pid, 5000), -1);
			EXPECT_EQ(read_file(srv.log), "Exiting Server.\n");
		} else {
			EXPECT_EQ(wait_file(srv.log, want, 5000), want);
		}
		end_all();
		remove_server_files(&srv);
	}
}

/* Two sessions of one client, as the headers name it, are two for the
 * limit, however many balancers' connections carry them. */
TEST(ProxyServer, PerAddressLimitCountsTheClient)
{
	server_run srv;
	server_start how;

	how.before = { "--proxy-protocol", "--max-per-address=1" };
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int first = connect_to(srv.port, 5000);
	ASSERT_TRUE(send_all(first, V1 + frame("alice\n") + frame("hi\n")));
	// The "ACK" shows that this session is being served before the next connection is made, which
	// fixes both the count and the order of the log.
	ASSERT_TRUE(recv_ack(first));
	int other = connect_to(srv.port, 5000);
	// Another client address over the same loopback peer is served, so the limit of 1 cannot be
	// counting the balancer's address.
	ASSERT_TRUE(send_all(other, "PROXY TCP4 192.0.2.8 10.0.0.1 5 8080\r\n" +
					    frame("carol\n") + frame("hi\n")));
	ASSERT_TRUE(recv_ack(other));
	int second = connect_to(srv.port, 5000);
	ASSERT_TRUE(send_all(second, V2 + frame("bob\n") + frame("hi\n")));
	bool ended = false;
	EXPECT_EQ(recv_to_eof(second, 5000, &ended), "");
	EXPECT_TRUE(ended);
	std::string want = "***alice connected.\nalice: hi\n***carol connected.\ncarol: hi\n"
			   "Refused 192.0.2.7 port 51012: max-per-address 1.\n";
	EXPECT_EQ(wait_file(srv.log, want, 5000), want);
	// The first two stay open until the log has been compared: closing them sooner would add
	// "disconnected" lines and could free the client's place.
	close(first);
	close(other);
	close(second);
	end_all();
	remove_server_files(&srv);
}

/* What follows a LOCAL header is the balancer's own, never a client's:
 * a login right behind it, in the same write, gets what a health check
 * alone gets, no acknowledgement, and nothing is logged. */
TEST(ProxyServer, NothingIsServedAfterALocalHeader)
{
	server_run srv;
	server_start how;
	std::string replies[2];

	how.before = { "--proxy-protocol" };
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	const std::string sent[2] = {
		V2_LOCAL,
		V2_LOCAL + frame("alice\n") + frame("hi\n") + frame("/exit\n"),
	};
	for (int i = 0; i < 2; i++) {
		int fd = connect_to(srv.port, 5000);
		bool ended = false;

		ASSERT_GE(fd, 0);
		ASSERT_TRUE(send_all(fd, sent[i]));
		replies[i] = recv_to_eof(fd, 5000, &ended);
		EXPECT_TRUE(ended) << i;
		close(fd);
	}
	EXPECT_EQ(replies[1], replies[0]);
	EXPECT_EQ(replies[1].find("ACK"), std::string::npos);
	kill(srv.pid, SIGTERM);
	EXPECT_NE(wait_exit(srv.pid, 5000), -1);
	EXPECT_EQ(read_file(srv.log), "Exiting Server.\n");
	EXPECT_EQ(read_file(srv.err), "");
	end_all();
	remove_server_files(&srv);
}

/* --proxy-from keeps 64 networks, the last as good as the first; a 65th,
 * or many more, is a command line the server refuses, cleanly: the usage
 * line, status 1, and nothing on standard error (where a sanitizer would
 * tell of a write past the table). */
TEST(ProxyServer, SixtyFourNetworksAtMost)
{
	std::vector<std::string> nets;

	for (int i = 0; i < 63; i++)
		nets.push_back("--proxy-from=10.0." + std::to_string(i) + ".0/24");
	nets.push_back("--proxy-from=127.0.0.0/8");

	server_run srv;
	server_start how;
	how.before = nets;
	how.before.push_back("--proxy-protocol");
	how.leak_checks = false;
	ASSERT_TRUE(start_server_as(&srv, how));
	int fd = connect_to(srv.port, 5000);
	ASSERT_GE(fd, 0);
	ASSERT_TRUE(send_all(fd, V1 + frame("alice\n") + frame("hi\n")));
	EXPECT_TRUE(recv_ack(fd));
	close(fd);
	const std::string served = "***alice connected.\nalice: hi\n";
	EXPECT_EQ(wait_file_has(srv.log, served, 5000).substr(0, served.size()), served);
	end_all();
	EXPECT_EQ(read_file(srv.err), "");
	remove_server_files(&srv);

	for (int extra : { 1, 200 }) {
		std::vector<std::string> args = nets;
		for (int i = 0; i < extra; i++)
			args.push_back("--proxy-from=192.0." + std::to_string(i % 256) +
				       ".0/24");
		args.push_back("--proxy-protocol");
		args.push_back(std::to_string(free_port()));
		std::string log = temp_file();
		std::string err = temp_file();
		int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
		int out = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
		int err_fd = open(err.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
		pid_t pid = spawn(SERVER_BIN, args, in, out, err_fd, "detect_leaks=0");
		close(in);
		close(out);
		close(err_fd);
		int status = wait_exit(pid, 5000);
		EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1)
			<< extra << " more: status " << status;
		EXPECT_EQ(read_file(log), "Invalid Input: ./server [port]\n") << extra;
		EXPECT_EQ(read_file(err),
			  "server: more than 64 networks of --proxy-from\n")
			<< extra;
		end_all();
		unlink(log.c_str());
		unlink(err.c_str());
	}
}

}
